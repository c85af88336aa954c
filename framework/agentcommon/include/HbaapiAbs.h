// VQCHbaapiAbs: the sensor's access to the SNIA Common HBA API (libHBAAPI).
// Every failure of the library is raised as VQCHbaapiEx (802). The wrapper
// keeps the library's load state and the handles it opened, so that the
// library is freed exactly once, a handle is closed at most once, and a
// handle that the library hands out a second time while it is open is
// refused without closing the live one. One thread at a time.
#ifndef VQ_AGENTCOMMON_HBAAPIABS_H
#define VQ_AGENTCOMMON_HBAAPIABS_H

#include <time.h>  // hbaapi.h uses struct tm without including it

#include <hbaapi.h>

#include <set>

#include "VQString.h"
#include "VQVector.h"

class VQCHbaapiAbs {
 public:
  VQCHbaapiAbs();
  // Closes the handles still open and frees the library when loaded; never throws.
  virtual ~VQCHbaapiAbs();
  VQCHbaapiAbs(VQCHbaapiAbs const&) = delete;
  VQCHbaapiAbs& operator=(VQCHbaapiAbs const&) = delete;

  // Loads the library (it reads /etc/hba.conf and registers the vendor
  // libraries named there). Loading a loaded library does nothing.
  virtual void HA_LoadLibrary();
  // Closes the handles still open, then frees the library. Freeing a library
  // that is not loaded does nothing; after a failed free the library counts
  // as freed all the same, so it is never freed twice.
  virtual void HA_FreeLibrary();
  virtual bool HA_IsLoaded() const { return mLoaded; }

  // libHBAAPI learns the adapters' names here: ask before opening by name.
  virtual unsigned int HA_GetNumberOfAdapters();
  // Fills arNames with the names of adapters 0 to acCount - 1, in index order.
  virtual void HA_GetAdapterNames(unsigned int acCount, VQCVector<VQCString>& arNames);

  // A non-zero handle for the named adapter. Handle 0 from the library, and a
  // handle that is open already (which stays open), raise VQCHbaapiEx.
  virtual unsigned int HA_OpenAdapter(char const* acpName);
  // Closes a handle this wrapper opened; any other value is ignored. Never throws.
  virtual void HA_CloseAdapter(unsigned int aHandle) noexcept;
  // Makes the next attribute and mapping queries report the current state.
  virtual void HA_RefreshInformation(unsigned int aHandle);

  // A new record, owned by the caller (release with delete).
  virtual HBA_ADAPTERATTRIBUTES* HA_GetAdapterAttributes(unsigned int aHandle);
  // A new array of NumberOfPorts records, owned by the caller (delete[]);
  // arCount receives the number of records.
  virtual HBA_PORTATTRIBUTES* HA_GetAdapterPortAttributes(unsigned int aHandle,
                                                          HBA_ADAPTERATTRIBUTES const* acpAttributes,
                                                          unsigned int& arCount);
  // The adapter's complete FCP target mapping in a malloc'd buffer owned by
  // the caller (release with free). arPrevious may hand over the previous
  // mapping of the adapter for reuse: the wrapper takes it over and sets the
  // pointer to 0, also when the call fails. A buffer too small for the
  // library's answer is grown and the query repeated.
  virtual HBA_FCPTARGETMAPPING* HA_GetFcpTargetMapping(unsigned int aHandle, HBA_FCPTARGETMAPPING*& arPrevious);
  // The same for the entries seen through one port of the adapter (the
  // version 2 mapping, whose entries also carry the LUN's identifier).
  virtual HBA_FCPTARGETMAPPINGV2* HA_GetFcpTargetMappingV2(unsigned int aHandle, HBA_WWN aPortWWN,
                                                           HBA_FCPTARGETMAPPINGV2*& arPrevious);
  // REPORT LUNS to the target port through the adapter (the version 2 call
  // through the first of the adapter's ports that reaches the target, or the
  // version 1 call when the vendor library has no version 2). *apBuffer is a
  // malloc'd buffer of *apLength bytes that stays the caller's; on success it
  // holds the answer and *apLength the bytes of it that are valid: what the
  // target returned, at most the header and the entries its LUN LIST LENGTH
  // announces.
  virtual void HA_SendReportLUNs(unsigned int aHandle, HBA_WWN aPortWWN, unsigned char** apBuffer,
                                 unsigned int* apLength);

 private:
  void requireOpen(unsigned int aHandle, char const* acpMethod) const;
  HBA_STATUS reportLunsV2(unsigned int aHandle, HBA_WWN aPortWWN, unsigned char* apBuffer, unsigned int& arLength);

  bool mLoaded;
  std::set<unsigned int> mOpenHandles;
};

#endif
