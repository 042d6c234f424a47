// The requests of the send interface that open-source SMS gateways speak: one POST for each
// SMS of a text to each number, the credentials and addresses in X-Kannel-* headers and the
// text (of the part) as the body.
#pragma once

#include "telvora/http/kept_connection.h"
#include "telvora/proxy.h"
#include "telvora/sms_text.h"

#include <windows.h>

#include <cstddef>
#include <string>

namespace telvora {

// The gateway's answer when it has taken an SMS.
constexpr long acceptedStatus = 202;

// Empty when pin can go in a request's header; otherwise why not.
std::wstring pinProblem(const std::string& pin);

class KannelRequests {
  public:
    // The requests of text from own (the account's name) with pin (without a pinProblem) to
    // the gateway at url (UTF-8).
    KannelRequests(std::string url, const std::string& own, const std::string& pin,
                   const SmsText& text);
    KannelRequests(const KannelRequests&) = delete;
    KannelRequests& operator=(const KannelRequests&) = delete;
    ~KannelRequests(); // wipes the headers, which hold the PIN

    size_t partCount() const { return text_.partCount(); }
    // The request for SMS part (from 0) to number, which goes by deadline.
    void fill(HttpRequest& request, const std::string& number, size_t part,
              ULONGLONG deadline) const;

  private:
    std::string url_;
    std::string account_; // the headers that every request carries
    const SmsText& text_;
    unsigned reference_; // of the concatenation header, the same for every part
};

// Why the gateway (or the proxy, through which the request went) did not take an SMS, in words
// for the about display.
std::wstring refusal(const HttpAnswer& answer, const Proxy& proxy);

} // namespace telvora
