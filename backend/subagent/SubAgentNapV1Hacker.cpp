/*
 * Builds the "not available" response once and keeps its encoded bytes in mNotAvailableMessage, so
 * that answering with it later needs no new encoding. The address passed in at that moment becomes
 * part of the stored response.
 */
#include "SubAgentNapV1Hacker.h"

#include "Log.h"
#include "NapResponseMessage.h"
#include "NapStream.h"
#include "NapUtil.h"

namespace {
char const* const cFile = "backend/subagent/SubAgentNapV1Hacker";
}  // namespace

void VQCSubAgentNapV1Hacker::createNotAvailableMessage(VQCPointer<VQCNapResponseHelper> const& acrHelper,
                                                       VQCPointer<VQCNapMessageHandler> const& acrHandler,
                                                       VQCPointer<VQCNapUtil> const& acrUtil,
                                                       VQCPointer<VQCIpAddress> const& acrAddress) {
  VQCPointer<VQCNapResponseMessage> lResponse;
  // lResponse goes in empty and is filled by this call, which therefore has to come before encode.
  acrUtil->_CreateNotAvailableResponse_(4, 0, acrAddress, lResponse, acrHelper, acrHandler);
  VQ_LOG(VQLL_Notice, "-N-", "createNotAvailableMessage", cFile, "Created: Not Available Response");
  VQCPointer<VQCNapOutStream> lStream(new (std::nothrow) VQCNapOutStream(1024));
  lResponse->encode(*lStream);
  mNotAvailableMessage = lStream->getBuffer();
}
