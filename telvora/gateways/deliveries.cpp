// An SMS whose request went out and got no answer (the connection closed, the deadline came)
// may have reached the gateway: it is never counted as not sent, nor as sent. Over HTTP it is
// the SMS right after those that went, as each number's SMS go one after the other; over SMPP,
// where they go side by side, the delivery names them.
#include "telvora/gateways/deliveries.h"
#include "win/text.h"

#include <algorithm>

namespace telvora {
namespace {

// 1st, 2nd, 3rd, 4th ... (a message has at most 10 SMS).
std::string ordinal(size_t n) {
    const char* suffix = n % 10 == 1 && n % 100 != 11   ? "st"
                         : n % 10 == 2 && n % 100 != 12 ? "nd"
                         : n % 10 == 3 && n % 100 != 13 ? "rd"
                                                        : "th";
    return std::to_string(n) + suffix;
}

// "1 of 3 went; the 2nd may have gone", "1 of 3 went; the 2nd and 3rd may have gone", or of a
// message of one SMS "the SMS may have gone".
std::string inDoubt(const Delivery& delivery, size_t count) {
    if (count == 1)
        return "the SMS may have gone";
    const std::vector<size_t> doubtful =
        delivery.doubtful.empty() ? std::vector<size_t>{delivery.went} : delivery.doubtful;
    std::string which;
    for (size_t i = 0; i < doubtful.size(); ++i)
        which += (i == 0                     ? ""
                  : i + 1 == doubtful.size() ? " and "
                                             : ", ") +
                 ordinal(doubtful[i] + 1);
    return std::to_string(delivery.went) + " of " + std::to_string(count) + " went; the " + which +
           " may have gone";
}

std::wstring wide(const std::string& text) {
    return win::utf16FromUtf8(text);
}

// How far the message went to one number that did not get all of it, after its name in a list.
std::wstring howFar(const Delivery& delivery, size_t count) {
    if (delivery.inDoubt)
        return count > 1 ? L" (" + wide(inDoubt(delivery, count)) + L")" : L"";
    if (delivery.went > 0)
        return L" (" + std::to_wstring(delivery.went) + L" of " + std::to_wstring(count) +
               L" parts)";
    return L"";
}

void addTo(std::wstring& list, const std::wstring& entry) {
    list += (list.empty() ? L"" : L", ") + entry;
}

// Who got the whole message, who may have got an SMS more than is known, who did not get it
// (or only some of its SMS).
std::wstring whoGotIt(const std::vector<Delivery>& deliveries, size_t count) {
    std::wstring got, doubtful, missed;
    for (const Delivery& d : deliveries) {
        if (d.went == count)
            addTo(got, wide(d.number));
        else if (d.inDoubt)
            addTo(doubtful, wide(d.number) + howFar(d, count));
        else
            addTo(missed, wide(d.number) + howFar(d, count));
    }
    std::wstring text = L"Sent to: " + (got.empty() ? L"none" : got) + L".";
    if (!doubtful.empty())
        text += L" Not known to have gone to: " + doubtful + L".";
    if (!missed.empty())
        text += L" Not sent to: " + missed + L".";
    return text;
}

} // namespace

std::vector<Delivery> deliveriesTo(const std::vector<std::string>& numbers) {
    std::vector<Delivery> deliveries;
    for (const std::string& to : numbers)
        deliveries.push_back({.number = to});
    return deliveries;
}

bool everyNumberGotAll(const std::vector<Delivery>& deliveries, size_t count) {
    return std::all_of(deliveries.begin(), deliveries.end(),
                       [&](const Delivery& d) { return d.went == count; });
}

std::wstring sendFailure(const std::vector<Delivery>& deliveries, size_t count) {
    auto failed = std::find_if(deliveries.begin(), deliveries.end(),
                               [](const Delivery& d) { return !d.problem.empty(); });
    if (failed == deliveries.end())
        failed = std::find_if(deliveries.begin(), deliveries.end(),
                              [&](const Delivery& d) { return d.went < count; });
    if (failed == deliveries.end())
        return L"";
    std::wstring why = failed->problem.empty() ? L"the send stopped" : failed->problem;
    if (failed->inDoubt)
        why += L" (" + wide(inDoubt(*failed, count)) + L")";
    else if (count > 1)
        why += L" (" + std::to_wstring(failed->went) + L" of " + std::to_wstring(count) +
               L" parts went)";
    if (deliveries.size() == 1)
        return why;
    return L"to " + wide(failed->number) + L": " + why + L". " + whoGotIt(deliveries, count);
}

std::optional<std::string> historyNote(const Delivery& delivery, size_t count) {
    if (delivery.inDoubt)
        return inDoubt(delivery, count);
    if (delivery.went == count)
        return std::to_string(count) + " SMS";
    if (delivery.went > 0)
        return std::to_string(delivery.went) + " of " + std::to_string(count) + " SMS went";
    return std::nullopt;
}

} // namespace telvora
