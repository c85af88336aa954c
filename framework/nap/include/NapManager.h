// VQCNapManager: the message layer of one program. It holds the message
// handlers and the response helpers by version, the hacker that reads the
// type bytes of raw messages and the utility that builds and reads messages.
// A version without a registered handler or helper raises VQCNotFoundEx
// ("No element for the key exists in map", 8); registering a version twice
// raises VQCExistsEx (10). One object may be registered under several
// versions.
#ifndef VQ_NAP_NAPMANAGER_H
#define VQ_NAP_NAPMANAGER_H

#include "Log.h"
#include "NapHacker.h"
#include "NapMessageHandler.h"
#include "NapResponseHelper.h"
#include "NapUtil.h"
#include "Pointer.h"
#include "VQMap.h"

class VQCNapInStream;

// The objects of one kind that a manager holds by version: get of a version
// not added raises VQCNotFoundEx, adding a version twice VQCExistsEx.
template <class T>
class VQCNapVersionRegistry {
 public:
  explicit VQCNapVersionRegistry(char const* acpWhat) : mWhat(acpWhat) {}

  void add(unsigned int acVersion, VQCPointer<T> const& acrItem) {
    VQ_LOG(VQLL_Trace, "-T-", "add", "framework/nap/include/NapManager", "Adding %s for version %u", mWhat, acVersion);
    mItems.insert(acVersion, acrItem);
  }
  VQCPointer<T> const& get(unsigned int acVersion) const { return mItems.get(acVersion); }
  bool has(unsigned int acVersion) const { return mItems.hasKey(acVersion); }

 private:
  char const* mWhat;
  VQCMap<unsigned int, VQCPointer<T>> mItems;
};

class VQCNapManager {
 public:
  VQCNapManager();
  virtual ~VQCNapManager();

  void addMessageHandler(unsigned int acVersion, VQCPointer<VQCNapMessageHandler> const& acrHandler) {
    mMessageHandlers.add(acVersion, acrHandler);
  }
  void addResponseHelper(unsigned int acVersion, VQCPointer<VQCNapResponseHelper> const& acrHelper) {
    mResponseHelpers.add(acVersion, acrHelper);
  }
  VQCPointer<VQCNapMessageHandler> const& getMessageHandler(unsigned int acVersion) const {
    return mMessageHandlers.get(acVersion);
  }
  VQCPointer<VQCNapResponseHelper> const& getResponseHelper(unsigned int acVersion) const {
    return mResponseHelpers.get(acVersion);
  }
  bool hasMessageHandler(unsigned int acVersion) const { return mMessageHandlers.has(acVersion); }
  bool hasResponseHelper(unsigned int acVersion) const { return mResponseHelpers.has(acVersion); }

  VQCPointer<VQCNapUtil> const& getNapUtil() const { return mNapUtil; }
  VQCPointer<VQCNapHacker> const& getNapHacker() const { return mNapHacker; }

  // The message-layer version of the message in the stream (byte 6), read
  // from the start of the stream after checking its envelope; the stream is
  // left at its start for the handler of that version. Bytes that are not a
  // message raise VQCNapException. Whether a handler for the version is
  // registered is not checked here.
  unsigned int getVersion(VQCNapInStream& arStream) const;
  unsigned int getVersion(VQCPointer<VQCNapInStream>& arStream) const { return getVersion(*arStream); }

 private:
  VQCPointer<VQCNapHacker> mNapHacker;
  VQCNapVersionRegistry<VQCNapMessageHandler> mMessageHandlers;
  VQCNapVersionRegistry<VQCNapResponseHelper> mResponseHelpers;
  VQCPointer<VQCNapUtil> mNapUtil;
};

#endif
