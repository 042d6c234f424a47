// libFuzzer: any octets as they might come off a connection, through the framer, and every
// PDU it hands out through the decoder (and the octets straight into the decoder too). Beyond
// "no crash, no read past a buffer", it checks what a session relies on:
// - reads of any size give the same PDUs and the same fault as one read of everything;
// - a PDU that decodes has the fields' limits; one that does not says why;
// - a decoded deliver_sm sent back as a submit_sm is the same octets (the two directions agree
//   on every field), unless encoding refuses a time or a text in two places, which decoding
//   lets through.
#include "telvora/smpp/command_status.h"
#include "telvora/smpp/decode.h"
#include "telvora/smpp/encode.h"
#include "telvora/smpp/fields.h"
#include "telvora/smpp/framer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace telvora::smpp;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "smpp_fuzz: %s\n", what);
        std::abort();
    }
}

// What the framer made of the stream: its PDUs, then its fault or where the end cut a PDU.
struct Framed {
    std::vector<Octets> pdus;
    std::string fault;
    std::string cut;
};

// The stream in reads of the given sizes, in turn; every whole PDU taken after each read.
Framed frame(std::span<const std::uint8_t> stream, std::span<const std::size_t> reads) {
    Framer framer;
    Framed framed;
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size() && framed.fault.empty(); ++i) {
        std::size_t size = std::min(reads[i % reads.size()], stream.size() - at);
        framer.add(stream.subspan(at, size));
        at += size;
        for (Frame f = framer.next(); f.kind != Frame::Kind::needsMore; f = framer.next()) {
            if (f.kind == Frame::Kind::fault) {
                require(!f.fault.empty(), "a framing fault without a reason");
                framed.fault = f.fault;
                break;
            }
            framed.pdus.push_back(std::move(f.pdu));
        }
    }
    framed.cut = framer.cut().value_or("");
    return framed;
}

bool refusedTime(const std::string& time) {
    return !time.empty() && time.size() != 16;
}

void checkMessage(const DeliverSm& message, std::span<const std::uint8_t> pdu) {
    require(message.serviceType.size() < field::serviceType.size, "service_type too long");
    require(message.source.address.size() < field::sourceAddr.size, "source_addr too long");
    require(message.destination.address.size() < field::destinationAddr.size,
            "destination_addr too long");
    require(message.shortMessage.size() <= longestShortMessage, "short_message too long");
    bool refusable = refusedTime(message.scheduleDeliveryTime) ||
                     refusedTime(message.validityPeriod) ||
                     (!message.shortMessage.empty() && messagePayload(message.tlvs));
    Octets again;
    try {
        again = encodeSubmitSm(1, message);
    } catch (const EncodeError&) {
        require(refusable, "encoding refused a deliver_sm's fields that decoding read");
        return;
    }
    require(!refusable, "encoding took fields it should refuse");
    require(again.size() == pdu.size() &&
                std::equal(again.begin() + headerSize, again.end(), pdu.begin() + headerSize),
            "a deliver_sm sent back as a submit_sm is other octets");
}

void readTlvs(const Tlvs& tlvs) {
    (void)receiptedMessageId(tlvs);
    (void)messageState(tlvs);
    (void)sarMsgRefNum(tlvs);
    (void)sarTotalSegments(tlvs);
    (void)sarSegmentSeqnum(tlvs);
    (void)scInterfaceVersion(tlvs);
    (void)messagePayload(tlvs);
}

void checkDecoded(std::span<const std::uint8_t> pdu) {
    Decoded decoded = decode(pdu);
    (void)commandStatusText(decoded.header.commandStatus);
    if (const auto* fault = std::get_if<Fault>(&decoded.body)) {
        require(!fault->reason.empty(), "a decoding fault without a reason");
        require(fault->status != ESME_ROK, "a decoding fault without a status");
        return;
    }
    require(decoded.header.commandLength == pdu.size(), "decoded a PDU of another length");
    if (const auto* message = std::get_if<DeliverSm>(&decoded.body)) {
        checkMessage(*message, pdu);
        readTlvs(message->tlvs);
    } else if (const auto* bind = std::get_if<BindTransceiverResp>(&decoded.body)) {
        require(bind->systemId.size() < field::systemId.size, "system_id too long");
        readTlvs(bind->tlvs);
    } else if (const auto* resp = std::get_if<SubmitSmResp>(&decoded.body)) {
        require(resp->messageId.size() < field::messageId.size, "message_id too long");
    }
}

// A PDU in a buffer of exactly its size: a read past its end is a read past the allocation.
void checkDecodedExactly(const Octets& pdu) {
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[pdu.size()]);
    std::copy(pdu.begin(), pdu.end(), exact.get());
    checkDecoded(std::span<const std::uint8_t>(exact.get(), pdu.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> stream(data, size);
    const std::size_t oneRead[] = {std::max<std::size_t>(size, 1)};
    const std::size_t pieces[] = {1, 3, 16, 5, 255, 2, 4096};
    Framed whole = frame(stream, oneRead);
    Framed inPieces = frame(stream, pieces);
    require(whole.pdus == inPieces.pdus, "reads of other sizes gave other PDUs");
    require(whole.fault == inPieces.fault, "reads of other sizes gave another fault");
    require(whole.cut == inPieces.cut, "reads of other sizes ended elsewhere");
    for (const Octets& pdu : whole.pdus)
        checkDecodedExactly(pdu);
    checkDecoded(stream);
    return 0;
}
