// A request's headers:
//   X-Kannel-Username, X-Kannel-Password   the own number (as the account's name) and the PIN
//   X-Kannel-From, X-Kannel-To              the own number and one number of the destination
//   X-Kannel-Coding: 2                      for a text outside the GSM 7-bit alphabet (UCS-2);
//                                           0 (GSM 7-bit) for the parts of a longer GSM text
//   X-Kannel-UDH: 050003RRTTNN              only for a text longer than one SMS: the
//                                           concatenation header of part NN of TT, reference
//                                           RR (hex), by which the phone joins the parts
//   Content-Type: text/plain; charset=UTF-8 and the text (of the part), converted from the
//                                           caller's ANSI code page, as the body
// The gateway would take several numbers in one X-Kannel-To, but it quietly leaves out what is
// not a number and answers for all of them at once; one number a request lets the answers say
// exactly who got the message. Nothing of it goes into the address, so no proxy or server log
// that keeps addresses keeps the PIN. The gateway answers 202 when it has taken the message
// ("0: Accepted for delivery", or "3: Queued for later delivery").
#include "telvora/gateways/kannel_request.h"
#include "telvora/gateways/gateway_answer.h"
#include "telvora/secret.h"
#include "win/text.h"

#include <cstdio>
#include <utility>

namespace telvora {
namespace {

// A PIN that fits in a header: printable ASCII, nothing that could end the line.
bool isHeaderSafe(const std::string& text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// The concatenation header of part number (from 1) of count, in hex: information element 00
// (8-bit reference), 3 bytes long.
std::string concatenationHeader(unsigned reference, size_t count, size_t number) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "050003%02X%02X%02X", reference & 0xFF,
                  static_cast<unsigned>(count), static_cast<unsigned>(number));
    return hex;
}

} // namespace

std::wstring pinProblem(const std::string& pin) {
    return isHeaderSafe(pin) ? L"" : L"the PIN holds characters that cannot be sent";
}

KannelRequests::KannelRequests(std::string url, const std::string& own, const std::string& pin,
                               const SmsText& text)
    : url_(std::move(url)), text_(text), reference_(concatenationReference()) {
    account_ = "X-Kannel-Username: " + own + "\r\nX-Kannel-Password: " + pin +
               "\r\nX-Kannel-From: " + own + "\r\n" + "Content-Type: text/plain; charset=UTF-8\r\n";
    if (text.needsUcs2())
        account_ += "X-Kannel-Coding: 2\r\n";
    else if (text.partCount() > 1)
        account_ += "X-Kannel-Coding: 0\r\n";
}

KannelRequests::~KannelRequests() {
    wipe(account_);
}

void KannelRequests::fill(HttpRequest& request, const std::string& number, size_t part,
                          ULONGLONG deadline) const {
    const size_t count = partCount();
    request.url = url_;
    request.deadline = deadline;
    request.headers = account_ + "X-Kannel-To: " + number + "\r\n";
    if (count > 1)
        request.headers +=
            "X-Kannel-UDH: " + concatenationHeader(reference_, count, part + 1) + "\r\n";
    request.body = count > 1 ? text_.partUtf8(part) : text_.utf8();
}

std::wstring refusal(const HttpAnswer& answer, const Proxy& proxy) {
    std::wstring line = win::utf16FromUtf8(answerLine(answer.body));
    // Through a proxy, 407 is the proxy's refusal of the credentials; some proxies say 401.
    bool proxyRefused =
        proxy.used && (answer.status == 407 || (answer.status == 401 && proxy.authorized));
    if (proxyRefused)
        return L"the proxy refused the user name or password (" + std::to_wstring(answer.status) +
               L")";
    return L"the gateway answered " + std::to_wstring(answer.status) +
           (line.empty() ? L"" : L": " + line);
}

} // namespace telvora
