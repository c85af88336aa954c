// The agent's side of the scope-agent protocol: command dispatch, the command
// handlers, event registration (StartScope, Stop) and the vendor-library
// callbacks that feed consolidation.
#include "ScopeAgentProtocolHandler.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <vector>

#include "CallbackEventData.h"
#include "EncodableStream.h"
#include "Exceptions.h"
#include "Log.h"
#include "ScopeAgentProtocol.h"
#include "ScopeAgentSystem.h"
#include "ScopeAgentTrace.h"

namespace {
char const* const cFile = "backend/scopeagent/ScopeAgentProtocolHandler";

// Answers a request whose count or period is zero; cFailureNotAllowed answers a StartScope in
// which a registration failed.
std::uint16_t const cFailureInvalid = VQEC_Invalid;
std::uint16_t const cFailureNotAllowed = VQEC_NotAllowed;
std::uint32_t const cZelContext = 0xFFFF;
std::uint32_t const cRscnSize = 1024;
// Taken from the structure that ScopeCb_ZelLink receives, so the registered size follows any
// change to that structure.
std::uint32_t const cLinkSize = sizeof(ZEL_link_event);

// The system object the callbacks reach; published by the handler's constructor.
std::atomic<VQCScopeAgentSystem*> gpScopeAgentSystem{nullptr};

// Statuses 5, 6 and 7 count as registered just like 0: status 6 gives true and the handle is kept,
// while status 1 gives false and StartScope fails.
bool sIsRegistered(std::uint32_t aStatus) { return aStatus == 0 || aStatus == 5 || aStatus == 6 || aStatus == 7; }

// The common part of the four callbacks: the total limit, the board, then
// processing; nothing leaves it.
template <class F>
void sDeliver(char const* acpCallback, char const* acpBadBoard, std::uint32_t aBoardId, F const& acrMakeData) {
  // The pointer is loaded once, so the null test and the later uses all see the same value even if
  // another thread changes the global in between.
  VQCScopeAgentSystem* lpSystem = gpScopeAgentSystem.load();
  // Null means that no handler has published a system yet, or that its destructor has withdrawn
  // it. The event is then dropped without a log line.
  if (lpSystem == 0) return;
  // The callers are C callbacks run by the vendor library, which cannot be expected to handle a
  // C++ exception, so every kind is caught and logged here.
  try {
    VQCScopeAgentConsolidator& lrConsolidator = lpSystem->getConsolidator();
    // Tested first, so that once the limit is reached an event costs no board lookup and no event
    // data is built.
    if (lrConsolidator.isTotalLimitOnScopeDataReached()) {
      VQ_LOG(VQLL_Notice, "-N-", acpCallback, cFile, "Ignoring the event as the limit on the total Event Data");
      return;
    }
    // This has to come before the functor runs, because sInitiatorPort looks up the initiator
    // without a test of its own.
    if (!lpSystem->hasInitiator(aBoardId)) {
      // The text passed in acpBadBoard serves as the format string, so it must hold exactly one
      // integer conversion for the board id.
      VQ_LOG(VQLL_Notice, "-N-", acpCallback, cFile, acpBadBoard, aBoardId);
      return;
    }
    acrMakeData(*lpSystem, lrConsolidator);
  } catch (VQCException const& e) {
    VQ_LOG(VQLL_Error, "-E-", acpCallback, cFile, "Error: %s, processing event callback", e.what());
  } catch (std::exception const& e) {
    VQ_LOG(VQLL_Error, "-E-", acpCallback, cFile, "Error: %s, processing event callback", e.what());
  } catch (...) {
    VQ_LOG(VQLL_Error, "-E-", acpCallback, cFile, "Error: unknown failure, processing event callback");
  }
}

// Supplies the port name for callbacks that are given no WWN. It returns a raw pointer that the
// caller does not own, and the board must already be known to have an initiator.
std::uint8_t const* sInitiatorPort(VQCScopeAgentSystem& arSystem, std::uint32_t aBoardId) {
  return arSystem.getInitiator(aBoardId)->getPortName()->getBinaryForm();
}

VQCPointer<VQCBuffer> sMessage(VQCEncodableOutStream& arOut) { return arOut.getBuffer(); }
}  // namespace

// ---------------------------------------------------------------- callbacks

extern "C" void ScopeCb_Generic(std::uint32_t aBoardId, HBA_wwn aWwn, std::uint32_t aCategory,
                                std::uint32_t aSubcategory, void* apContext, VQ_event const* apEvent) {
  // The WWN's text is made only when the trace line is written: this runs
  // once per event.
  if (LogIsEnabled(VQLL_Trace)) {
    VQCWorldWideName lWwn(aWwn.wwn);
    VQ_LOG(VQLL_Trace, "-T-", "ScopeCb_Generic", cFile,
           "Invoking Generic callback with boardId: %u, hba wwn: %s, Cat: %u, subCat: %u", aBoardId,
           lWwn.getStringForm().get(), aCategory, aSubcategory);
  }
  // Capturing by reference is fine here because sDeliver runs the lambda before it returns and
  // does not store it.
  sDeliver("ScopeCb_Generic", "Ignoring the Generic event callback as boardid %d is bad", aBoardId,
           [&](VQCScopeAgentSystem&, VQCScopeAgentConsolidator& arConsolidator) {
             // A null event counts as zero bytes, so the header test turns it away before its
             // payload is read.
             std::uint32_t const lSize = apEvent != 0 ? static_cast<std::uint32_t>(apEvent->size) : 0;
             // The test also protects the unsigned subtraction below. If the header took 16 bytes,
             // a record of 10 would otherwise give a length of 4294967290.
             if (lSize < VQ_EVENT_HEADER_SIZE) {
               VQ_LOG(VQLL_Warning, "-W-", "ScopeCb_Generic", cFile,
                      "Ignoring event (%u, %u) of board %u: its record of %u bytes is shorter than its %u-byte header",
                      aCategory, aSubcategory, aBoardId, lSize, VQ_EVENT_HEADER_SIZE);
               return;
             }
             // A record with a full header but no payload is still processed, with a null pointer
             // and length 0.
             std::uint8_t const* lpData = 0;
             std::uint32_t lLength = 0;
             if (apEvent->payload != 0 && apEvent->payload->data != 0) {
               lpData = apEvent->payload->data;
               lLength = lSize - VQ_EVENT_HEADER_SIZE;
               VQ_LOG(VQLL_Trace, "-T-", "ScopeCb_Generic", cFile, "Data = %p", static_cast<void const*>(lpData));
             }
             VQCCallbackEventData lData(aBoardId, aWwn.wwn, aCategory, aSubcategory, lpData, lLength);
             arConsolidator.processScopeEvent(lData);
           });
}

extern "C" void ScopeCb_ZelRscn(std::uint32_t aBoardId, void const* apPayload, std::uint32_t aLength) {
  VQCScopeAgentTrace lTrace("ScopeCb_ZelRscn", cFile);
  VQ_LOG(VQLL_Trace, "-T-", "ScopeCb_ZelRscn", cFile, "Invoking RSCN callback with boardId: %u", aBoardId);
  sDeliver("ScopeCb_ZelRscn", "Ignoring the ZelRscn event callback as boardid %d is bad", aBoardId,
           [&](VQCScopeAgentSystem& arSystem, VQCScopeAgentConsolidator& arConsolidator) {
             // Category 1 and subcategory 32 are fixed here, whereas the generic callback takes
             // its pair from the library. A null payload forces the length to 0, whatever aLength
             // says.
             VQCCallbackEventData lData(aBoardId, sInitiatorPort(arSystem, aBoardId), 1, 32,
                                        static_cast<std::uint8_t const*>(apPayload), apPayload != 0 ? aLength : 0);
             arConsolidator.processScopeEvent(lData);
           });
}

extern "C" void ScopeCb_ZelLink(std::uint32_t aBoardId, ZEL_link_event const* apLink) {
  VQCScopeAgentTrace lTrace("ScopeCb_ZelLink", cFile);
  VQ_LOG(VQLL_Trace, "-T-", "ScopeCb_ZelLink", cFile, "Invoking LINK callback with boardId: %u", aBoardId);
  sDeliver("ScopeCb_ZelLink", "Ignoring the ZelLink event callback as boardid %d is bad", aBoardId,
           [&](VQCScopeAgentSystem&, VQCScopeAgentConsolidator& arConsolidator) {
             // The link event brings its own port WWN, so the initiator is not consulted. A null
             // event still goes on to consolidation, as pair (8, 2) with a null WWN and no
             // payload.
             VQCCallbackEventData lData(aBoardId, apLink != 0 ? apLink->port_wwn.wwn : 0, 8, 2, 0, 0);
             arConsolidator.processScopeEvent(lData);
           });
}

extern "C" void ScopeCb_ZelTemp(std::uint32_t aBoardId, std::uint32_t aValue1, std::uint32_t aValue2) {
  VQCScopeAgentTrace lTrace("ScopeCb_ZelTemp", cFile);
  VQ_LOG(VQLL_Trace, "-T-", "ScopeCb_ZelTemp", cFile, "Invoking TEMPERATURE callback with boardId: %u", aBoardId);
  sDeliver("ScopeCb_ZelTemp", "Ignoring the ZelTemp event callback as boardid %d is bad", aBoardId,
           [&](VQCScopeAgentSystem& arSystem, VQCScopeAgentConsolidator& arConsolidator) {
             // A temperature event reaches consolidation as the pair (8, 4) with the initiator's
             // port name and no payload.
             VQCCallbackEventData lData(aBoardId, sInitiatorPort(arSystem, aBoardId), 8, 4, 0, 0);
             arConsolidator.processScopeEvent(lData);
           });
}

// ------------------------------------------------------------------ handler

VQCScopeAgentProtocolHandler::VQCScopeAgentProtocolHandler(VQCScopeAgentSystem* apSystem)
    : mpScopeAgentSystem(apSystem) {
  VQ_ASSERT(__null != this->mpScopeAgentSystem, "__null != this->mpScopeAgentSystem", "VQCScopeAgentProtocolHandler",
            cFile);
  // From here on the callbacks can deliver. The store is unconditional, so the handler constructed
  // last decides which system they reach.
  gpScopeAgentSystem.store(apSystem);
}

VQCScopeAgentProtocolHandler::~VQCScopeAgentProtocolHandler() {
  // A failed exchange writes the value it found into its first argument, so a local copy is passed
  // rather than the member.
  VQCScopeAgentSystem* lpExpected = mpScopeAgentSystem;
  // Clears the global only if it still holds this handler's system. If a second handler has since
  // published another system, destroying the first leaves that one in place.
  gpScopeAgentSystem.compare_exchange_strong(lpExpected, nullptr);
}

// Reads just the code byte to choose a handler, then passes on the whole command. Each handler
// that needs fields opens its own stream and reads from the code byte again.
void VQCScopeAgentProtocolHandler::process(VQCPointer<VQCBuffer> const& acrCommand,
                                           VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("process", cFile);
  // The null test must come first, since getLength is called through the pointer. An empty command
  // has no code byte to read and is answered at once.
  if (!(acrCommand != 0) || acrCommand->getLength() == 0) {
    VQ_LOG(VQLL_Error, "-E-", "process", cFile, "Empty command, answered with failure %u", cMalformedCommand);
    createFailedResponse(cMalformedCommand, arResponse);
    return;
  }
  try {
    unsigned char lCode = 0;
    VQCEncodableInStream lIn(acrCommand);
    lIn >> lCode;
    VQ_LOG(VQLL_Trace, "-T-", "process", cFile, "Command to handle: %u", lCode);
    switch (lCode) {
      case VQSSCAC_StartScope:
        handleStartScopeCommand(acrCommand, arResponse);
        return;
      case VQSSCAC_GetScopeData:
        handleGetScopeDataCommand(acrCommand, arResponse);
        return;
      case VQSSCAC_Stop:
        handleStopCommand(acrCommand, arResponse);
        return;
      case VQSSCAC_RegisterTargets:
        handleRegisterTargetsCommand(acrCommand, arResponse);
        return;
      case VQSSCAC_ShutDown:
        handleShutDownCommand(acrCommand, arResponse);
        // The shutdown handler ends by throwing, so this return is not reached.
        return;
      case VQSSCAC_CollectionPeriod:
        handleSetCollectionPeriodCommand(acrCommand, arResponse);
        return;
      default:
        VQ_LOG(VQLL_Error, "-E-", "process", cFile, "Unknown command code %u, answered with failure %u", lCode,
               cMalformedCommand);
        createFailedResponse(cMalformedCommand, arResponse);
        return;
    }
  } catch (VQCInvalidEx const& e) {
    // The command's elements did not decode: it was cut short or malformed.
    VQ_LOG(VQLL_Error, "-E-", "process", cFile, "Malformed command (%s), answered with failure %u", e.what(),
           cMalformedCommand);
    // Handlers set the response as their last step, so a decode failure midway leaves no partial
    // answer behind. Work done before the failure is not undone.
    createFailedResponse(cMalformedCommand, arResponse);
  }
}

void VQCScopeAgentProtocolHandler::createSuccessResponse(VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("createSuccessResponse", cFile);
  VQCEncodableOutStream lOut(1024);
  unsigned char const lType = VQSAPR_Success;
  int const lZero = 0;
  // A success is the type byte followed by an int zero, while a failure is the type byte followed
  // by a 16-bit code. A reader must therefore look at the type before it knows the width of what
  // follows.
  lOut << lType << lZero;
  arResponse = sMessage(lOut);
}

void VQCScopeAgentProtocolHandler::createFailedResponse(std::uint16_t aCode, VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("createFailedResponse", cFile);
  VQ_TRACE("createFailedResponse", cFile, "Creating Failed Response...");
  VQCEncodableOutStream lOut(1024);
  unsigned char const lType = VQSAPR_Error;
  unsigned short const lCode = aCode;
  lOut << lType << lCode;
  arResponse = sMessage(lOut);
}

// Drops the old registrations, sets the data limit and then offers every catalogue event to every
// initiator. With two initiators and twenty events that makes forty calls to __registerEvent if
// none fails.
void VQCScopeAgentProtocolHandler::handleStartScopeCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                           VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("handleStartScopeCommand", cFile);
  VQCEncodableInStream lIn(acrCommand);
  unsigned char lType = 0;
  std::uint32_t lLimit = 0;
  // Both fields are decoded before anything changes, so a command cut short leaves the earlier
  // registrations and limit in force.
  lIn >> lType >> lLimit;
  VQ_ASSERT(lType == VQSSCAC_StartScope, "lType == VQSSCAC_StartScope", "handleStartScopeCommand", cFile);
  // Registrations of an earlier StartScope go first, so that no event is
  // registered twice with the library.
  unregisterEvents();
  // Set before registering, because callbacks may arrive as soon as the first event is registered
  // and should already count against the new limit.
  mpScopeAgentSystem->getConsolidator().setScopeDataLimit(lLimit);
  VQCList<VQCPointer<VQCScopeEvent> >& lrEvents = mpScopeAgentSystem->getEventCatalogue()->getEvents();
  for (auto lInit = mpScopeAgentSystem->beginInitiators(); lInit != mpScopeAgentSystem->endInitiators(); ++lInit) {
    for (auto lEvent = lrEvents.begin(); lEvent != lrEvents.end(); ++lEvent) {
      // The first false ends the whole command. Events registered up to then stay with their
      // initiators until the next Stop or StartScope removes them.
      if (!__registerEvent(lInit->first, *lEvent)) {
        createFailedResponse(cFailureNotAllowed, arResponse);
        return;
      }
    }
  }
  createSuccessResponse(arResponse);
}

// Registers one event on one board and keeps its handle. A nonzero category goes through the
// LIBZEL_Vqapi call, and category 0 through the LIBZEL_Zel call chosen by subcategory. False makes
// StartScope fail.
bool VQCScopeAgentProtocolHandler::__registerEvent(std::uint32_t aBoardId, VQCPointer<VQCScopeEvent> const& acrEvent) {
  VQCPointer<VQCScopeAgentInitiator>& lrInitiator = mpScopeAgentSystem->getInitiator(aBoardId);
  VQCLibzelAbs& lrLibzel = *mpScopeAgentSystem->getLibzel();
  char const* lpNode = lrInitiator->getNodeName()->getStringForm().get();
  char const* lpPort = lrInitiator->getPortName()->getStringForm().get();
  std::uint32_t const lCategory = acrEvent->getCategory();
  std::uint32_t const lSubcategory = acrEvent->getSubcategory();
  if (lCategory != 0) {
    std::uint32_t lHandle = 0;
    std::uint32_t const lStatus = lrLibzel.LIBZEL_VqapiRegEvent(aBoardId, lrInitiator->getPortName(), acrEvent,
                                                                mpScopeAgentSystem, &lHandle, ScopeCb_Generic);
    if (!sIsRegistered(lStatus)) {
      VQ_LOG(VQLL_Error, "-E-", "handleStartScopeCommand", cFile,
             "Failed to register event (%u, %u) for Initiator <%s, %s> - Error %u", lCategory, lSubcategory, lpNode,
             lpPort, lStatus);
      return false;
    }
    VQ_LOG(VQLL_Notice, "-N-", "handleStartScopeCommand", cFile, "Registered event (%u, %u) for Initiator <%s, %s>",
           lCategory, lSubcategory, lpNode, lpPort);
    // The handle is needed again to unregister, so it is recorded only once the status has been
    // accepted.
    lrInitiator->addRegEvent(acrEvent, lHandle);
    return true;
  }
  // The integer is widened to pointer size before the cast. The value is only a tag and must not
  // be dereferenced; the three Zel callbacks take no context argument.
  void* const lpContext = reinterpret_cast<void*>(static_cast<std::uintptr_t>(cZelContext));
  std::uint32_t lHandle = 0;
  switch (lSubcategory) {
    case ZEL_EVENT_RSCN:
      lHandle = lrLibzel.LIBZEL_ZelRegEvent(aBoardId, ZEL_EVENT_RSCN, lpContext, cRscnSize,
                                            reinterpret_cast<ZEL_callback>(ScopeCb_ZelRscn));
      // This call returns the handle itself, so 0 means failure here, the reverse of the status
      // checked for the generic events above.
      if (lHandle == 0) {
        VQ_LOG(VQLL_Error, "-E-", "handleStartScopeCommand", cFile,
               "Failed to register RSCN for Initiator <%s, %s> - Error %u", lpNode, lpPort, 0u);
        return false;
      }
      VQ_LOG(VQLL_Notice, "-N-", "handleStartScopeCommand", cFile, "Registered RSCN for Initiator <%s, %s>", lpNode,
             lpPort);
      break;
    case ZEL_EVENT_TEMPERATURE:
      lHandle = lrLibzel.LIBZEL_ZelRegEvent(aBoardId, ZEL_EVENT_TEMPERATURE, lpContext, 0,
                                            reinterpret_cast<ZEL_callback>(ScopeCb_ZelTemp));
      if (lHandle == 0) {
        VQ_LOG(VQLL_Warning, "-W-", "handleStartScopeCommand", cFile,
               "Failed to register TEMPERATURE for Initiator <%s, %s> - Error %u", lpNode, lpPort, 0u);
        // Temperature is optional: a board that refuses it does not make StartScope fail.
        // Returning here also skips addRegEvent, so there is no zero handle to unregister later.
        return true;
      }
      VQ_LOG(VQLL_Notice, "-N-", "handleStartScopeCommand", cFile,
             "Registered Temperature Event for Initiator <%s, %s>", lpNode, lpPort);
      break;
    case ZEL_EVENT_LINK:
      lHandle = lrLibzel.LIBZEL_ZelRegEvent(aBoardId, ZEL_EVENT_LINK, lpContext, cLinkSize,
                                            reinterpret_cast<ZEL_callback>(ScopeCb_ZelLink));
      if (lHandle == 0) {
        VQ_LOG(VQLL_Error, "-E-", "handleStartScopeCommand", cFile,
               "Failed to register LINK for Initiator <%s, %s> - Error %u", lpNode, lpPort, 0u);
        return false;
      }
      VQ_LOG(VQLL_Notice, "-N-", "handleStartScopeCommand", cFile, "Registered LINK for Initiator <%s, %s>", lpNode,
             lpPort);
      break;
    default:
      // Other subcategories of category 0 count as success without a library call, and no handle
      // is stored for them.
      VQ_TRACE("handleStartScopeCommand", cFile, "Ignore other events for now");
      return true;
  }
  // Reached only with a nonzero handle, since each failing case above has already returned.
  lrInitiator->addRegEvent(acrEvent, lHandle);
  return true;
}

// Walks the handles stored by __registerEvent and gives each back through the library call that
// matches its event's category. An initiator with no registrations is passed over, so this can run
// before any StartScope.
void VQCScopeAgentProtocolHandler::unregisterEvents() {
  VQCScopeAgentTrace lTrace("unregisterEvents", cFile);
  VQCLibzelAbs& lrLibzel = *mpScopeAgentSystem->getLibzel();
  VQCScopeAgentEventCatalogue& lrCatalogue = *mpScopeAgentSystem->getEventCatalogue();
  for (auto lInit = mpScopeAgentSystem->beginInitiators(); lInit != mpScopeAgentSystem->endInitiators(); ++lInit) {
    VQCScopeAgentInitiator& lrInitiator = *lInit->second;
    for (auto lReg = lrInitiator.beginRegEvents(); lReg != lrInitiator.endRegEvents(); ++lReg) {
      VQCPointer<VQCScopeEvent> lEvent;
      try {
        // Only keyform and handle were stored, so the catalogue has to supply the event, whose
        // category tells which unregister call applies.
        lEvent = lrCatalogue.getEvent(lReg->first);
      } catch (VQCNotFoundEx const&) {
        VQ_LOG(VQLL_Error, "-E-", "handleStopCommand", cFile,
               "Bad event keyform %d has beed detected in map of registered events", lReg->first);
        // The entry is skipped without a library call, but clearRegEvents below still removes it.
        continue;
      }
      if (lEvent->getCategory() == 0) {
        lrLibzel.LIBZEL_ZelUnregEvent(lInit->first, lReg->second);
        continue;
      }
      std::uint32_t const lStatus = lrLibzel.LIBZEL_VqapiUnregEvent(lInit->first, lrInitiator.getPortName(), lReg->second);
      // A refusal is only logged. The handle is dropped with the rest, so it is not tried again on
      // the next Stop.
      if (lStatus != 0) {
        VQ_LOG(VQLL_Warning, "-W-", "handleStopCommand", cFile,
               "Failed to Unregister event (%u, %u) for Initiator <%s, %s> - Error %u", lEvent->getCategory(),
               lEvent->getSubcategory(), lrInitiator.getNodeName()->getStringForm().get(),
               lrInitiator.getPortName()->getStringForm().get(), lStatus);
      }
    }
    // Cleared after the inner loop rather than entry by entry, which would disturb the iterator in
    // use.
    lrInitiator.clearRegEvents();
  }
}

// Answers success even if the library refused some events, since unregisterEvents reports no
// result. Collected records are not touched here.
void VQCScopeAgentProtocolHandler::handleStopCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                     VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("handleStopCommand", cFile);
  unregisterEvents();
  createSuccessResponse(arResponse);
}

void VQCScopeAgentProtocolHandler::handleGetScopeDataCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                             VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("handleGetScopeDataCommand", cFile);
  VQCEncodableInStream lIn(acrCommand);
  unsigned char lType = 0;
  lIn >> lType;
  VQ_ASSERT(lType == VQSSCAC_GetScopeData, "lType == VQSSCAC_GetScopeData", "handleGetScopeDataCommand", cFile);
  std::vector<VQCPointer<VQCScopeAgentRecordList> > lLists;
  std::uint32_t const lAdapters = mpScopeAgentSystem->getLibzel()->LIBZEL_GetNumberOfAdapters();
  // The adapter count is passed along, and the lists to report come back in lLists; everything
  // below works on that local vector.
  mpScopeAgentSystem->getConsolidator().handOverRecordLists(lAdapters, lLists);

  // Only lists whose board has an initiator make an entry.
  std::vector<VQCPointer<VQCScopeAgentRecordList> > lEntries;
  // The filter runs before any output because the entry count is written ahead of the entries.
  // With three lists, one of them for a board without an initiator, the count sent is 2.
  for (auto lIt = lLists.begin(); lIt != lLists.end(); ++lIt) {
    if (mpScopeAgentSystem->hasInitiator((*lIt)->getBoardId())) {
      lEntries.push_back(*lIt);
    } else {
      VQ_LOG(VQLL_Error, "-E-", "handleGetScopeDataCommand", cFile,
             "Bad boardid %d detected during handle GetScopeDataCommand command", (*lIt)->getBoardId());
    }
  }
  VQCEncodableOutStream lOut(1024);
  unsigned char const lResponseType = VQSSCAR_ScopeData;
  std::uint32_t const lCount = static_cast<std::uint32_t>(lEntries.size());
  lOut << lResponseType << lCount;
  std::uint32_t lTotal = 0;
  for (auto lIt = lEntries.begin(); lIt != lEntries.end(); ++lIt) {
    VQCScopeAgentRecordList& lrList = **lIt;
    // Each entry starts with the initiator's name, followed by whatever encodeRecords writes for
    // its list.
    lOut << mpScopeAgentSystem->getInitiator(lrList.getBoardId())->getName();
    // Read before the list is cleared, because the log line and the total still need the number
    // afterwards.
    std::uint32_t const lRecords = lrList.getNumberOfRecords();
    lrList.encodeRecords(lOut);
    VQ_LOG(VQLL_Notice, "-N-", "handleGetScopeDataCommand", cFile, "Wrote <%u> Scope records from record-list",
           lRecords);
    lTotal += lRecords;
    lrList.clear();
  }
  arResponse = sMessage(lOut);
  VQ_LOG(VQLL_Notice, "-N-", "handleGetScopeDataCommand", cFile, "Wrote total <%u> Scope Events", lTotal);
}

void VQCScopeAgentProtocolHandler::handleRegisterTargetsCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                                VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("handleRegisterTargetsCommand", cFile);
  VQCEncodableInStream lIn(acrCommand);
  unsigned char lType = 0;
  std::uint32_t lCount = 0;
  lIn >> lType >> lCount;
  VQ_ASSERT(VQSSCAC_RegisterTargets == lType, "VQSSCAC_RegisterTargets == lType", "handleRegisterTargetsCommand",
            cFile);
  // An empty target list is refused rather than treated as a request to do nothing.
  if (lCount == 0) {
    createFailedResponse(cFailureInvalid, arResponse);
    return;
  }
  for (std::uint32_t i = 0; i < lCount; ++i) {
    VQCPointer<VQCWorldWideName> lNode(new (std::nothrow) VQCWorldWideName, VQPST_Individual, VQPAT_New);
    VQCPointer<VQCWorldWideName> lPort(new (std::nothrow) VQCWorldWideName, VQPST_Individual, VQPAT_New);
    std::uint32_t lAddress = 0;
    // The fields must be read in the order node name, port name, address. If the count promises
    // more targets than the command holds, decoding fails here and the targets added in earlier
    // rounds remain.
    lNode->decode(lIn);
    lPort->decode(lIn);
    lIn >> lAddress;
    VQCPointer<VQCScopeAgentTarget> lTarget(new (std::nothrow) VQCScopeAgentTarget(lNode, lPort, lAddress),
                                            VQPST_Individual, VQPAT_New);
    // Both collections receive the same shared target object, not separate copies.
    mpScopeAgentSystem->addFcTarget(lTarget);
    mpScopeAgentSystem->addWwpnTarget(lTarget);
  }
  createSuccessResponse(arResponse);
}

void VQCScopeAgentProtocolHandler::handleSetCollectionPeriodCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                                    VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("handleSetCollectionPeriodCommand", cFile);
  VQCEncodableInStream lIn(acrCommand);
  unsigned char lType = 0;
  std::uint32_t lPeriod = 0;
  lIn >> lType >> lPeriod;
  VQ_ASSERT(VQSSCAC_CollectionPeriod == lType, "VQSSCAC_CollectionPeriod == lType",
            "handleSetCollectionPeriodCommand", cFile);
  // A period of zero is answered with the same failure code as an empty target list.
  if (lPeriod == 0) {
    createFailedResponse(cFailureInvalid, arResponse);
    return;
  }
  VQ_LOG(VQLL_Notice, "-N-", "handleSetCollectionPeriodCommand", cFile, "The limit set is %u",
         VQCScopeAgentConsolidator::cTotalEventDataLimit);
  createSuccessResponse(arResponse);
}

void VQCScopeAgentProtocolHandler::handleShutDownCommand(VQCPointer<VQCBuffer> const& acrCommand,
                                                         VQCPointer<VQCBuffer>& arResponse) {
  VQCScopeAgentTrace lTrace("handleShutDownCommand", cFile);
  mpScopeAgentSystem->closeLibzel();
  // The response is filled in before the throw. It is the caller's own pointer, so it remains set
  // while the exception travels up.
  createSuccessResponse(arResponse);
  // Shutdown is signalled by exception rather than by a return value, so it must stay the last
  // step: nothing after it would run.
  throw VQCShutDownEx("Shutting down ScopeAgent", VQEC_ExitCondition);
}
