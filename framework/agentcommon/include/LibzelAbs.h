// VQCLibzelAbs: the wrapper over the HBA vendor's event library (libzel, C
// interface in ZelApi.h). The library is loaded with dlopen from the path that
// the constructor is given (a setting) or, without one, that the environment
// variable VQ_LIBZEL_PATH names; unset, the name "libzel.so" is looked up the
// loader's usual way. A variable set to an empty value disables the library.
//
// Every call other than loading needs a loaded library (VQCNotAllowedEx
// otherwise). Registrations hand the library C callbacks, which it calls on
// threads of its own.
#ifndef VQ_AGENTCOMMON_LIBZELABS_H
#define VQ_AGENTCOMMON_LIBZELABS_H

#include <cstdint>

#include "Pointer.h"
#include "ScopeEvent.h"
#include "VQString.h"
#include "WorldWideName.h"
#include "ZelApi.h"

class VQCLibzelAbs {
 public:
  static constexpr char const* cPathVariable = "VQ_LIBZEL_PATH";
  static constexpr char const* cDefaultLibrary = "libzel.so";

  // The library named by VQ_LIBZEL_PATH (or the default name).
  VQCLibzelAbs();
  // The library at the given path (a setting); an empty path disables it.
  explicit VQCLibzelAbs(VQCString const& acrPath);
  // Unloads a library still loaded.
  virtual ~VQCLibzelAbs();

  VQCLibzelAbs(VQCLibzelAbs const&) = delete;
  VQCLibzelAbs& operator=(VQCLibzelAbs const&) = delete;

  // VQCNotFoundEx when the library is disabled, cannot be loaded or lacks an
  // entry point; nothing stays loaded then.
  void LIBZEL_LoadLibrary();
  std::uint32_t LIBZEL_Init();
  std::uint32_t LIBZEL_GetNumberOfAdapters();
  bool LIBZEL_IsVqapiSupported();
  // The adapter port's node and port WWN; VQCNotFoundEx for an index the
  // library does not know.
  void LIBZEL_GetAdapterInfo(unsigned int aIndex, VQCPointer<VQCWorldWideName>& arNode,
                             VQCPointer<VQCWorldWideName>& arPort);
  // Registers one scope-API event for the port; the status (0, 5, 6, 7 mean
  // registered) and the handle through apHandle.
  std::uint32_t LIBZEL_VqapiRegEvent(std::uint32_t aBoard, VQCPointer<VQCWorldWideName> const& acrPort,
                                     VQCPointer<VQCScopeEvent> const& acrEvent, void* apContext,
                                     std::uint32_t* apHandle, VQ_scope_callback apCallback);
  // Registers an event class by mask; the handle, 0 on failure.
  std::uint32_t LIBZEL_ZelRegEvent(std::uint32_t aBoard, std::uint32_t aMask, void* apContext, std::uint32_t aSize,
                                   ZEL_callback apCallback);
  std::uint32_t LIBZEL_VqapiUnregEvent(std::uint32_t aBoard, VQCPointer<VQCWorldWideName> const& acrPort,
                                       std::uint32_t aHandle);
  std::uint32_t LIBZEL_ZelUnregEvent(std::uint32_t aBoard, std::uint32_t aHandle);
  void LIBZEL_Close();
  void LIBZEL_FreeLibrary();

  bool isLoaded() const { return mpHandle != 0; }
  VQCString const& getPath() const { return mPath; }

 private:
  void __requireLoaded(char const* acpMethod) const;

  VQCString mPath;
  bool mDisabled;
  void* mpHandle;
  zel_init_fn mInit;
  zel_close_fn mClose;
  zel_adapter_count_fn mAdapterCount;
  zel_vqapi_supported_fn mVqapiSupported;
  zel_adapter_info_fn mAdapterInfo;
  zel_vqapi_register_fn mVqapiRegister;
  zel_vqapi_unregister_fn mVqapiUnregister;
  zel_register_event_fn mRegisterEvent;
  zel_unregister_event_fn mUnregisterEvent;
};

#endif
