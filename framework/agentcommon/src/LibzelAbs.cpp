// The vendor event library wrapper: dlopen, the entry points by name, and the
// conversions between the system's WWN and event classes and the C structures.
#include "LibzelAbs.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Exceptions.h"
#include "Log.h"

namespace {
char const* const cFile = "framework/agentcommon/LibzelAbs";

// Both sides keep the 8 bytes in wire order, so they are copied without any swapping.
HBA_wwn sToWwn(VQCPointer<VQCWorldWideName> const& acrName) {
  HBA_wwn lWwn;
  std::memcpy(lWwn.wwn, acrName->getBinaryForm(), sizeof lWwn.wwn);
  return lWwn;
}

VQCPointer<VQCWorldWideName> sFromWwn(HBA_wwn const& acrWwn) {
  return VQCPointer<VQCWorldWideName>(new (std::nothrow) VQCWorldWideName(acrWwn.wwn), VQPST_Individual, VQPAT_New);
}

// The template parameter is deduced from the member passed in, so each symbol gets the signature
// declared in ZelApi.h. dlsym cannot check that signature against the library.
template <class F>
bool sLookUp(void* apHandle, char const* acpName, F& arFunction) {
  void* lpSymbol = dlsym(apHandle, acpName);
  arFunction = reinterpret_cast<F>(lpSymbol);
  return lpSymbol != 0;
}

// An unset variable selects the default library, while a variable that is set but empty disables
// the event library altogether.
VQCString sPathFromEnvironment(bool& arDisabled) {
  char const* lpPath = std::getenv(VQCLibzelAbs::cPathVariable);
  arDisabled = lpPath != 0 && *lpPath == '\0';
  return VQCString(lpPath != 0 ? lpPath : VQCLibzelAbs::cDefaultLibrary);
}
}  // namespace

VQCLibzelAbs::VQCLibzelAbs()
    : mPath(""),
      mDisabled(false),
      mpHandle(0),
      mInit(0),
      mClose(0),
      mAdapterCount(0),
      mVqapiSupported(0),
      mAdapterInfo(0),
      mVqapiRegister(0),
      mVqapiUnregister(0),
      mRegisterEvent(0),
      mUnregisterEvent(0) {
  mPath = sPathFromEnvironment(mDisabled);
}

// The delegated constructor clears the handle and the entry points and reads the environment; the
// path given here then replaces both results of that reading. An empty path disables the library.
VQCLibzelAbs::VQCLibzelAbs(VQCString const& acrPath) : VQCLibzelAbs() {
  mPath = acrPath;
  mDisabled = acrPath.isEmpty();
}

// Only unloads. zel_close is not called here, so an initialized library has to be closed with
// LIBZEL_Close beforehand, while its code is still mapped for its callback threads.
VQCLibzelAbs::~VQCLibzelAbs() {
  if (mpHandle != 0) dlclose(mpHandle);
}

// Does nothing when already loaded. A disabled, absent or incomplete library is reported with
// VQCNotFoundEx and a notice in the log, and the object stays unloaded.
void VQCLibzelAbs::LIBZEL_LoadLibrary() {
  if (mpHandle != 0) return;
  if (mDisabled) {
    VQ_LOG(VQLL_Notice, "-N-", "LIBZEL_LoadLibrary", cFile, "The vendor event library is disabled");
    throw VQCNotFoundEx("Vendor event library disabled", VQEC_NotFound);
  }
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
  // the library's symbols from serving libraries loaded afterwards.
  void* lpHandle = dlopen(mPath.get(), RTLD_NOW | RTLD_LOCAL);
  if (lpHandle == 0) {
    char const* lpError = dlerror();
    VQ_LOG(VQLL_Notice, "-N-", "LIBZEL_LoadLibrary", cFile, "Cannot load %s: %s", mPath.get(),
           lpError != 0 ? lpError : "unknown error");
    throw VQCNotFoundEx("Vendor event library not found", VQEC_NotFound);
  }
  // The chain stops at the first missing name, so some members may already be set when it fails.
  // They stay out of use because mpHandle is still 0 and __requireLoaded refuses the calls.
  bool lComplete = sLookUp(lpHandle, "zel_init", mInit) && sLookUp(lpHandle, "zel_close", mClose) &&
                   sLookUp(lpHandle, "zel_adapter_count", mAdapterCount) &&
                   sLookUp(lpHandle, "zel_vqapi_supported", mVqapiSupported) &&
                   sLookUp(lpHandle, "zel_adapter_info", mAdapterInfo) &&
                   sLookUp(lpHandle, "zel_vqapi_register", mVqapiRegister) &&
                   sLookUp(lpHandle, "zel_vqapi_unregister", mVqapiUnregister) &&
                   sLookUp(lpHandle, "zel_register_event", mRegisterEvent) &&
                   sLookUp(lpHandle, "zel_unregister_event", mUnregisterEvent);
  if (!lComplete) {
    VQ_LOG(VQLL_Notice, "-N-", "LIBZEL_LoadLibrary", cFile, "%s lacks an entry point of the event library",
           mPath.get());
    dlclose(lpHandle);
    throw VQCNotFoundEx("Vendor event library incomplete", VQEC_NotFound);
  }
  // Stored last: a non-zero mpHandle means that all nine entry points are set.
  mpHandle = lpHandle;
}

void VQCLibzelAbs::__requireLoaded(char const* acpMethod) const {
  if (mpHandle == 0) {
    VQ_LOG(VQLL_Error, "-E-", acpMethod, cFile, "The vendor event library is not loaded");
    throw VQCNotAllowedEx("Vendor event library not loaded", VQEC_NotAllowed);
  }
}

std::uint32_t VQCLibzelAbs::LIBZEL_Init() {
  __requireLoaded("LIBZEL_Init");
  return mInit();
}

std::uint32_t VQCLibzelAbs::LIBZEL_GetNumberOfAdapters() {
  __requireLoaded("LIBZEL_GetNumberOfAdapters");
  return mAdapterCount();
}

bool VQCLibzelAbs::LIBZEL_IsVqapiSupported() {
  __requireLoaded("LIBZEL_IsVqapiSupported");
  return mVqapiSupported() != 0;
}

void VQCLibzelAbs::LIBZEL_GetAdapterInfo(unsigned int aIndex, VQCPointer<VQCWorldWideName>& arNode,
                                         VQCPointer<VQCWorldWideName>& arPort) {
  __requireLoaded("LIBZEL_GetAdapterInfo");
  HBA_wwn lNode;
  HBA_wwn lPort;
  std::memset(&lNode, 0, sizeof lNode);
  std::memset(&lPort, 0, sizeof lPort);
  std::uint32_t const lStatus = mAdapterInfo(aIndex, &lNode, &lPort);
  // Both output pointers are left untouched when the library reports a failure.
  if (lStatus != 0) {
    char lMessage[128];
    std::snprintf(lMessage, sizeof lMessage, "No adapter %u in the vendor event library (status %u)", aIndex,
                  lStatus);
    throw VQCNotFoundEx(lMessage, VQEC_NotFound);
  }
  arNode = sFromWwn(lNode);
  arPort = sFromWwn(lPort);
}

// The library's status is passed on unchanged. A caller that treats only 0 as success would lose
// the handles that come with 5, 6 and 7.
std::uint32_t VQCLibzelAbs::LIBZEL_VqapiRegEvent(std::uint32_t aBoard, VQCPointer<VQCWorldWideName> const& acrPort,
                                                 VQCPointer<VQCScopeEvent> const& acrEvent, void* apContext,
                                                 std::uint32_t* apHandle, VQ_scope_callback apCallback) {
  __requireLoaded("LIBZEL_VqapiRegEvent");
  return mVqapiRegister(aBoard, sToWwn(acrPort), acrEvent->getCategory(), acrEvent->getSubcategory(), apContext,
                        apHandle, apCallback);
}

// Here the result is the handle itself and 0 means failure, the reverse of the status returned by
// LIBZEL_VqapiRegEvent.
std::uint32_t VQCLibzelAbs::LIBZEL_ZelRegEvent(std::uint32_t aBoard, std::uint32_t aMask, void* apContext,
                                               std::uint32_t aSize, ZEL_callback apCallback) {
  __requireLoaded("LIBZEL_ZelRegEvent");
  return mRegisterEvent(aBoard, aMask, apContext, aSize, apCallback);
}

std::uint32_t VQCLibzelAbs::LIBZEL_VqapiUnregEvent(std::uint32_t aBoard, VQCPointer<VQCWorldWideName> const& acrPort,
                                                   std::uint32_t aHandle) {
  __requireLoaded("LIBZEL_VqapiUnregEvent");
  return mVqapiUnregister(aBoard, sToWwn(acrPort), aHandle);
}

// Takes handles from LIBZEL_ZelRegEvent only; those of scope events go to LIBZEL_VqapiUnregEvent.
std::uint32_t VQCLibzelAbs::LIBZEL_ZelUnregEvent(std::uint32_t aBoard, std::uint32_t aHandle) {
  __requireLoaded("LIBZEL_ZelUnregEvent");
  return mUnregisterEvent(aBoard, aHandle);
}

void VQCLibzelAbs::LIBZEL_Close() {
  __requireLoaded("LIBZEL_Close");
  mClose();
}

void VQCLibzelAbs::LIBZEL_FreeLibrary() {
  if (mpHandle == 0) return;
  dlclose(mpHandle);
  // Allows a later load. The entry point members keep their old addresses, but __requireLoaded
  // blocks them while this is 0.
  mpHandle = 0;
}
