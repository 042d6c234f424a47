// A session against the scripted gateway (smpp_fake_gateway.h): the bind and its refusals; a
// send's parts in the window, and each answer to them; the gateway's own requests; the
// connection's faults; the unbind. Each case asserts what went on the wire (every submit_sm by
// number and part), each number's outcome in words, and the times on the clock. Last, the
// session kept listening between transactions (listening.h).
#include "telvora/smpp/session.h"
#include "telvora/smpp/listening.h"
#include "smpp_fake_gateway.h"
#include "smpp_octets.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace telvora::smpp;
using smpp_test::Answer;
using smpp_test::FakeClock;
using smpp_test::FakeGateway;
using smpp_test::Heard;
using smpp_test::hex;
using smpp_test::hexOf;
using smpp_test::pdu;
using smpp_test::receipt;
using smpp_test::to;
using smpp_test::toEach;

// Deadlines given to the session are absolute times on the fake clock, not durations. A test may
// count from t0 until something moves the clock; after a bind, which waits for its answer, exact
// times are counted from clock.now() instead.
constexpr std::uint64_t t0 = FakeClock::start;
// The Binds test spells this login out octet by octet, so a change here must be made in its
// expected hex and its command_length too.
const Login account{"smsdesk", "secret12", "VMA"};

const Answer throttled{ESME_RTHROTTLED};
const Answer queueFull{ESME_RMSGQFUL};
// The third value keeps the gateway from answering at all, so the ESME_ROK beside it does not
// reach the session.
const Answer silent{ESME_ROK, false, true};

// "491701 went 1 in doubt #2 #3: why" (the parts in doubt from 1).
std::vector<std::string> shown(const std::vector<NumberOutcome>& outcomes) {
    // One line for each number, in the order of the outcomes, so that a wrong order or a missing
    // number fails the comparison as well as wrong words do.
    std::vector<std::string> lines;
    for (const NumberOutcome& o : outcomes) {
        std::string line = o.number + " went " + std::to_string(o.went);
        if (o.inDoubt)
            line += " in doubt";
        // doubtful holds indexes from 0, while the script and the lists of submits name parts from
        // 1: index 1 is shown as #2.
        for (std::size_t part : o.doubtful)
            line += " #" + std::to_string(part + 1);
        // The colon and the reason appear just when there is a problem. A row that expects "491701
        // went 3" therefore also asserts that no problem was left on a number whose parts all
        // went.
        lines.push_back(line + (o.problem.empty() ? "" : ": " + o.problem));
    }
    return lines;
}

// The fake gateway names each part it takes "491701-2": each part taken has its id, each other
// none; the last one taken is the last answer's.
void expectTheIdsOfWhatWent(const std::vector<NumberOutcome>& outcomes) {
    for (const NumberOutcome& o : outcomes) {
        std::size_t taken = 0;
        // This guards the indexing of taken below. A fatal failure returns from this helper alone:
        // the test that called it goes on.
        ASSERT_EQ(o.taken.size(), o.messageIds.size());
        for (std::size_t part = 0; part < o.messageIds.size(); ++part) {
            // taken[part] adds 1 or 0, so the sum can be held against went, which the session
            // counts itself.
            taken += o.taken[part];
            // The id is checked by position: an id that slipped to the neighbouring part fails
            // here even if the number of ids is right. With parts 1 and 3 taken, the ids are
            // "491701-1", "" and "491701-3".
            EXPECT_EQ(o.messageIds[part],
                      o.taken[part] ? o.number + "-" + std::to_string(part + 1) : "")
                << o.number;
        }
        EXPECT_EQ(taken, o.went) << o.number;
        // lastAccepted is empty exactly when no part of the number was taken; a refusal or a
        // silence after a taken part must not clear it.
        EXPECT_EQ(o.lastAccepted.empty(), o.went == 0) << o.number;
    }
}

// A session over the fake gateway, and what it told its owner, in order.
struct Exchange {
    // The order of these members matters, as they are built in the order declared: the gateway
    // takes the clock, and the session takes both. What the events write to (told, delivered,
    // keep) also stands before the session.
    FakeClock clock;
    FakeGateway gateway{clock};
    std::vector<std::string> told;
    std::vector<DeliverSm> delivered;
    // The status returned here is what the session is told to answer the deliver_sm with. A test
    // replaces it to refuse a message or to throw.
    std::function<std::uint32_t(const DeliverSm&)> keep = [](const DeliverSm&) { return ESME_ROK; };
    // The events capture this, so an Exchange has to stay where it was built: the handlers of a
    // copied or moved one would still write to the old object.
    Session session{gateway, clock, events()};

    SessionEvents events() {
        return {.bindSent = [this] { told.push_back(heardSoFar("bind sent")); },
                .bound = [this] { told.push_back(heardSoFar("bound")); },
                .partSettled = [this] { told.push_back("settled"); },
                .delivered =
                    [this](const std::vector<Delivered>& arrived) {
                        for (const Delivered& one : arrived) {
                            // The message is noted before keep runs, so a keep that throws still
                            // leaves it in delivered. The row a_receipt_whose_owner_throws depends
                            // on that.
                            delivered.push_back(one.message);
                            // When keep throws, answerDelivery is not reached and the rest of the
                            // batch is left. The answer on the wire then has to come from the
                            // session, which is what the throwing row checks.
                            session.answerDelivery(one.sequence, keep(one.message));
                        }
                    }};
    }
    // The count of PDUs ties an event to the wire: "bind sent (1 PDU heard)" shows that the
    // gateway had the bind when the owner was told, which the order of the events alone would not
    // show.
    std::string heardSoFar(const std::string& what) const {
        return what + " (" + std::to_string(gateway.heard.size()) + " PDU heard)";
    }
    // bind gives nullopt when the login is taken and the reason when it is not. The ASSERT ends
    // this helper, not the test, so after a failed bind the test's later checks fail as well.
    void bind() { ASSERT_EQ(session.bind(account, t0 + 60'000), std::nullopt); }
};

// The submit_sm_resp for a part heard, cut to its first count octets.
Octets firstOctetsOfAnswer(const Heard& h, std::size_t count) {
    // The whole answer is 25 octets: 16 of header, 8 of "491701-1" and its NUL. The cut leaves
    // command_length saying 25, so the session goes on waiting for the rest. A count above 25
    // would pad with zero octets instead of cutting.
    Octets answer = encodeSubmitSmResp(h.header.sequenceNumber, ESME_ROK, "491701-1");
    answer.resize(count);
    return answer;
}

// The gateway's own reaction to the first submit_sm, instead of the script's answer.
using Reaction = std::function<void(FakeGateway&, const Heard&)>;
// The function returned says whether it dealt with the PDU: true keeps the script from answering,
// false leaves the PDU to the script. The bind gets false, which is why a test can use this hook
// and still bind.
std::function<bool(FakeGateway&, const Heard&)> onFirstSubmit(Reaction reaction) {
    return [reaction, done = false](FakeGateway& gateway, const Heard& h) mutable {
        if (h.header.commandId != command::submitSm || done)
            return false;
        // done lives in the lambda, so it lasts from one call to the next. A copy of the function
        // made before the first submit_sm has a done of its own.
        done = true;
        reaction(gateway, h);
        return true;
    };
}

// --- the bind ---

struct Binding {
    const char* name;
    // Runs on a fresh gateway before the bind, so it can set the answer, install a hook or make
    // the sending fail.
    std::function<void(FakeGateway&)> script;
    // nullopt where the login is taken; otherwise the exact words the session has to give.
    std::optional<std::string> why;
};

class Binds : public ::testing::TestWithParam<Binding> {};

TEST_P(Binds, AsATransceiverAndSaysWhyNot) {
    Exchange run;
    GetParam().script(run.gateway);
    EXPECT_EQ(run.session.bind(account, t0 + 5000), GetParam().why);
    // A silent gateway may use up the time given but not more: the wait ends at the deadline
    // itself.
    EXPECT_LE(run.clock.now(), t0 + 5000);
    EXPECT_EQ(run.session.bound(), !GetParam().why);
    // The checks below read the bind as the gateway heard it, so the row whose send fails stops
    // here.
    if (run.gateway.sendFails)
        return;
    ASSERT_FALSE(run.gateway.heard.empty());
    // The length 0x29 is 41: a header of 16, "smsdesk" and its NUL 8, "secret12" and its NUL 9,
    // "VMA" and its NUL 4, and 4 octets for the last four fields. The bind takes sequence_number
    // 1, so a session's first submit_sm has 2.
    EXPECT_EQ(hexOf(run.gateway.heard[0].octets),
              hexOf("00000029 00000009 00000000 00000001"
                    "736d736465736b00 736563726574313200 564d4100" // system_id, password, type
                    "34 00 00 00")); // interface_version 3.4, addr_ton, addr_npi, address_range
    // Whatever the gateway answers, the owner hears first that the bind went; "bound" follows just
    // when the login was taken. A refusal is told by what bind returns, not by an event.
    std::vector<std::string> told{"bind sent (1 PDU heard)"};
    if (!GetParam().why)
        told.push_back("bound (1 PDU heard)");
    EXPECT_EQ(run.told, told);
}

void answerBind(FakeGateway& gateway, Answer answer) {
    gateway.script.bind = answer;
}

// Instead of the bind's answer: octets at 10 ms, and the connection's end with them.
std::function<void(FakeGateway&)> answerBindWith(Octets octets, bool end = false) {
    // The octets are captured by value at both levels, because the script is stored in the gateway
    // and runs long after this function has returned.
    return [octets, end](FakeGateway& gateway) {
        gateway.script.instead = [octets, end](FakeGateway& g, const Heard& h) {
            if (h.header.commandId != command::bindTransceiver)
                return false;
            g.sendAt(h.at + 10, octets);
            // The end comes at the same time as the octets, so the session has to read what came
            // before it reports the end. That is how a row gets both the cut PDU and the reason
            // for the cut in its words.
            if (end)
                g.endAt(h.at + 10, "the gateway closed the connection");
            return true;
        };
    };
}

// Each row changes one thing about the answer, and the words say which. The lengths sit outside
// the range allowed: 8 is less than a header, and 0x00010001 is 65537, one more than 65536. The
// answer cut short has 10 octets of the 0x15, or 21, that it announces. The unreadable one carries
// the four letters of "SMSC" without the NUL that ends a system_id.
const Binding bindings[] = {
    {"taken", [](FakeGateway&) {}, std::nullopt},
    {"pin_refused", [](FakeGateway& g) { answerBind(g, {ESME_RINVPASWD}); },
     "the gateway refused the PIN (ESME_RINVPASWD)"},
    {"account_unknown", [](FakeGateway& g) { answerBind(g, {ESME_RINVSYSID}); },
     "the gateway does not know the account (ESME_RINVSYSID)"},
    {"bind_failed", [](FakeGateway& g) { answerBind(g, {ESME_RBINDFAIL}); },
     "the gateway refused the login (ESME_RBINDFAIL): ask your provider"},
    {"already_bound", [](FakeGateway& g) { answerBind(g, {ESME_RALYBND}); },
     "the gateway has the account logged in already (ESME_RALYBND): try again in a minute"},
    {"refused_with_another_status", [](FakeGateway& g) { answerBind(g, {ESME_RSYSERR}); },
     "the gateway refused the login: ESME_RSYSERR (0x00000008)"},
    {"refused_with_a_status_smpp_does_not_name", [](FakeGateway& g) { answerBind(g, {0x400}); },
     "the gateway refused the login: 0x00000400"},
    {"refused_with_generic_nack",
     [](FakeGateway& g) {
         // The second value makes the answer a generic_nack instead of a bind_transceiver_resp.
         // The status is the same kind of number in both, but the words name the generic_nack.
         answerBind(g, {ESME_RINVCMDID, true});
     },
     "the gateway refused the login with generic_nack: ESME_RINVCMDID (0x00000003)"},
    {"never_answered", [](FakeGateway& g) { answerBind(g, silent); },
     "the gateway did not answer the login in time"},
    {"connection_closed", answerBindWith({}, true),
     "the gateway did not answer the login: the gateway closed the connection"},
    {"connection_closed_inside_the_answer", answerBindWith(hex("00000015 80000009 0000"), true),
     "the gateway did not answer the login: the connection ended 10 octets into a PDU of 21 "
     "(the gateway closed the connection)"},
    {"connection_reset_under_the_bind",
     [](FakeGateway& g) { g.sendFails = "the connection was reset"; }, "the connection was reset"},
    {"answered_with_another_command", answerBindWith(encodeSubmitSmResp(1, ESME_ROK, "1a2b3c")),
     "the gateway answered the bind_transceiver (sequence_number 1) with submit_sm_resp"},
    {"answer_to_a_sequence_number_never_sent",
     answerBindWith(encodeBindTransceiverResp(7, ESME_ROK, "SMSC")),
     "the gateway's bind_transceiver_resp answers sequence_number 7, which was never sent"},
    {"command_length_below_16", answerBindWith(hex("00000008 80000009 00000000 00000001")),
     "a PDU's command_length is 8; it must be 16 to 65536"},
    {"command_length_above_64_kib", answerBindWith(hex("00010001 80000009 00000000 00000001")),
     "a PDU's command_length is 65537; it must be 16 to 65536"},
    {"an_answer_that_cannot_be_read",
     answerBindWith(pdu(command::bindTransceiverResp, ESME_ROK, 1, "534d5343")),
     "the gateway's answer cannot be read: the bind_transceiver_resp's system_id has no end"},
    {"unbound_by_the_gateway", answerBindWith(encodeUnbind(1)),
     "the gateway ended the session (unbind)"},
};

// GoogleTest makes each row's name part of the test's name, so a name has to be unique in its
// table and hold just letters, digits and underscores. The same goes for the other tables here.
INSTANTIATE_TEST_SUITE_P(Bind, Binds, ::testing::ValuesIn(bindings),
                         [](const auto& info) { return std::string(info.param.name); });

// A login that cannot be sent is refused before anything goes, and its words never hold the
// PIN.
struct Unsendable {
    const char* name;
    Login login;
    const char* why;
};

class RefusesTheLogin : public ::testing::TestWithParam<Unsendable> {};

TEST_P(RefusesTheLogin, BeforeAnythingGoes) {
    Exchange run;
    std::optional<std::string> why = run.session.bind(GetParam().login, t0 + 5000);
    EXPECT_EQ(why, GetParam().why);
    // loginProblem finds the same fault without a session, in the same words, so a caller can
    // check a login before it has a connection.
    EXPECT_EQ(loginProblem(GetParam().login), GetParam().why);
    // An empty password has to be left out: find would give 0 for it in any text, and the check
    // would fail for no reason.
    if (why && !GetParam().login.password.empty())
        EXPECT_EQ(why->find(GetParam().login.password), std::string::npos);
    // Neither a PDU nor an event: the refusal comes before "bind sent", so the owner does not show
    // a login under way that never started.
    EXPECT_TRUE(run.gateway.heard.empty());
    EXPECT_TRUE(run.told.empty());
    EXPECT_FALSE(run.session.bound());
}

// The values over a limit include ones just past it: 9 characters for a PIN of 8, 16 for a
// system_id of 15, 13 for a system_type of 12. The PIN with a NUL is built with its length, 7,
// because a string made from the bare literal would stop after "sec" and be a good PIN.
const Unsendable unsendable[] = {
    {"pin_of_9",
     {"smsdesk", "secret123", ""},
     "the PIN is longer than the 8 characters SMPP allows"},
    {"pin_of_20",
     {"smsdesk", "01234567890123456789", ""},
     "the PIN is longer than the 8 characters SMPP allows"},
    {"pin_with_a_nul",
     {"smsdesk", std::string("sec\0ret", 7), ""},
     "the bind_transceiver's password holds a NUL character"},
    {"system_id_of_16",
     {"1234567890123456", "secret", ""},
     "the bind_transceiver's system_id is 16 characters; SMPP allows 15"},
    {"system_type_of_13",
     {"smsdesk", "secret", "1234567890123"},
     "the bind_transceiver's system_type is 13 characters; SMPP allows 12"},
};

INSTANTIATE_TEST_SUITE_P(Login, RefusesTheLogin, ::testing::ValuesIn(unsendable),
                         [](const auto& info) { return std::string(info.param.name); });

// The longest PIN allowed, the other side of pin_of_9: a limit off by one would refuse it. With
// TEST, GoogleTest puts this in a plain suite Binds, beside the table's Bind/Binds.
TEST(Binds, APinOfEightCharacters) {
    Exchange run;
    EXPECT_EQ(run.session.bind({"smsdesk", "12345678", ""}, t0 + 5000), std::nullopt);
}

// --- a send ---

struct Sending {
    const char* name;
    std::vector<std::pair<std::string, int>> numbers; // and the SMS of each
    std::size_t window;
    // Set before the bind, so a hook sees the bind_transceiver too and has to let it through.
    std::function<void(FakeGateway&)> script;
    std::uint64_t until; // from the bind's answer
    // In the form shown gives: a part sent and unanswered is "in doubt #n", while a part that was
    // not sent leaves just the reason.
    std::vector<std::string> outcomes;
    // The figure after "=" is how often the part was heard: 491701#2=4 is a first try and three
    // more after busy answers. A part missing from the list was not sent at all.
    std::string submits;      // every submit_sm heard, by part
    // The expected figures count the submit_sm left to the script. Where a hook takes the first
    // one the figure is 0, and where it takes the second of them it is 1.
    std::size_t mostInFlight; // submit_sm unanswered at once
};

class Sends : public ::testing::TestWithParam<Sending> {};

TEST_P(Sends, EachNumbersPartsInTheWindow) {
    const Sending& sending = GetParam();
    Exchange run;
    sending.script(run.gateway);
    run.bind();
    // Counted from the end of the bind, whose answer has already moved the clock. With t0 instead,
    // a short deadline such as 5000 would lose that time.
    const std::uint64_t until = run.clock.now() + sending.until;
    // The outcomes come back in the order of the recipients, one for each, whether or not anything
    // of that number was sent.
    std::vector<NumberOutcome> outcomes =
        run.session.submit(toEach(sending.numbers), sending.window, until);
    EXPECT_EQ(shown(outcomes), sending.outcomes);
    expectTheIdsOfWhatWent(outcomes);
    EXPECT_EQ(run.gateway.submits(), sending.submits);
    EXPECT_EQ(run.gateway.mostInFlight, sending.mostInFlight);
    EXPECT_EQ(run.gateway.outOfOrder, 0u);
    EXPECT_LE(run.clock.now(), until);
}

void tries(FakeGateway& gateway, const std::string& part, std::vector<Answer> answers) {
    // The answers are used up one for each try of this part, and a try past the end of the list is
    // taken. Three throttled answers therefore mean four tries, the last of them taken.
    gateway.script.tries[part] = std::move(answers);
}

// The gateway reacts to the first submit_sm itself, and answers nothing after it.
std::function<void(FakeGateway&)> reactToFirstSubmit(Reaction reaction) {
    // onFirstSubmit is called when the script runs, not when the table is built, so each gateway
    // gets a hook whose done is still false.
    return [reaction](FakeGateway& gateway) { gateway.script.instead = onFirstSubmit(reaction); };
}

// At 10 ms after the first submit_sm: these octets, and nothing more.
std::function<void(FakeGateway&)> answerFirstSubmitWith(std::function<Octets(const Heard&)> of) {
    // The octets are made from the PDU heard, so an answer can carry the real sequence_number, or
    // one off by a known amount.
    return reactToFirstSubmit(
        [of](FakeGateway& gateway, const Heard& h) { gateway.sendAt(h.at + 10, of(h)); });
}

// Two numbers of three SMS each; threeOfTwo below is three numbers of two SMS each.
const std::vector<std::pair<std::string, int>> twoOfThree = {{"491701", 3}, {"491702", 3}};
const std::vector<std::pair<std::string, int>> threeOfTwo = {
    {"491701", 2}, {"491702", 2}, {"491703", 2}};
const std::vector<std::pair<std::string, int>> one = {{"491701", 1}};

// numbersOfOne, allWent and eachOnce count up from 491000 in the same way and have to stay in
// step: the first gives what is sent, the other two what is expected of it.
std::vector<std::pair<std::string, int>> numbersOfOne(int count) {
    std::vector<std::pair<std::string, int>> numbers;
    for (int i = 0; i < count; ++i)
        numbers.push_back({std::to_string(491000 + i), 1});
    return numbers;
}

std::vector<std::string> allWent(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(std::to_string(491000 + i) + " went 1");
    return lines;
}

std::string eachOnce(int count) {
    std::string text;
    // For a count of 2 this gives "491000#1=1 491001#1=1", with a space between entries and none
    // at the ends, as the comparison with submits() is exact.
    for (int i = 0; i < count; ++i)
        text += (i ? " " : "") + std::to_string(491000 + i) + "#1=1";
    return text;
}

// The order of the submits shows how the window is filled. With room for 10, two numbers of three
// SMS are interleaved and all 6 are in flight together; with room for 1, the first number's parts
// go one after the other before the second number starts. When a send is cut short, a part
// unanswered is in doubt, a part not sent is not, and numbers that had not started carry the same
// reason.
const Sending sendings[] = {
    // The numbers take turns: each its 1st part, then each its 2nd, all in the window at once.
    {"every_part_to_every_number",
     twoOfThree,
     10,
     [](FakeGateway&) {},
     60'000,
     {"491701 went 3", "491702 went 3"},
     "491701#1=1 491702#1=1 491701#2=1 491702#2=1 491701#3=1 491702#3=1",
     6},
    // A number alone: its parts side by side in the window, in order.
    {"a_numbers_parts_side_by_side",
     {{"491701", 3}},
     10,
     [](FakeGateway&) {},
     60'000,
     {"491701 went 3"},
     "491701#1=1 491701#2=1 491701#3=1",
     3},
    // The 3rd part was in flight beside the 2nd when the refusal came: taken, it counts.
    {"a_refused_part_stops_its_number_only",
     twoOfThree,
     10,
     [](FakeGateway& g) { tries(g, "491701#2", {{ESME_RINVDSTADR}}); },
     60'000,
     {"491701 went 2: the gateway refused the SMS: ESME_RINVDSTADR (0x0000000B)", "491702 went 3"},
     "491701#1=1 491702#1=1 491701#2=1 491702#2=1 491701#3=1 491702#3=1",
     6},
    // A window of one: nothing of the number goes after the refusal.
    {"nothing_goes_after_a_refusal",
     twoOfThree,
     1,
     [](FakeGateway& g) { tries(g, "491701#2", {{ESME_RINVDSTADR}}); },
     60'000,
     {"491701 went 1: the gateway refused the SMS: ESME_RINVDSTADR (0x0000000B)", "491702 went 3"},
     "491701#1=1 491701#2=1 491702#1=1 491702#2=1 491702#3=1",
     1},
    {"a_refusal_smpp_does_not_name",
     one,
     10,
     [](FakeGateway& g) { tries(g, "491701#1", {{0x401}}); },
     60'000,
     {"491701 went 0: the gateway refused the SMS: 0x00000401"},
     "491701#1=1",
     1},
    {"a_generic_nack_refuses_its_part",
     twoOfThree,
     10,
     [](FakeGateway& g) {
         // A generic_nack with a known sequence_number refuses that one part and leaves the
         // session up. Parts 2 and 3 of the number were already in flight and are taken, hence
         // "went 2" although part 1 was refused.
         tries(g, "491702#1", {{ESME_RINVCMDLEN, true}});
     },
     60'000,
     {"491701 went 3",
      "491702 went 2: the gateway refused the SMS with generic_nack: ESME_RINVCMDLEN "
      "(0x00000002)"},
     "491701#1=1 491702#1=1 491701#2=1 491702#2=1 491701#3=1 491702#3=1",
     6},
    {"a_throttled_part_goes_again",
     twoOfThree,
     10,
     [](FakeGateway& g) {
         // The tries go at about 0, 1, 3 and 7 seconds, well before the deadline of 60, so the
         // number ends with no problem: a busy answer leaves no trace in the outcome once the part
         // is taken.
         tries(g, "491701#2", {throttled, throttled, throttled});
     },
     60'000,
     {"491701 went 3", "491702 went 3"},
     "491701#1=1 491702#1=1 491701#2=4 491702#2=1 491701#3=1 491702#3=1",
     6},
    {"a_part_refused_for_a_full_queue_goes_again",
     twoOfThree,
     10,
     [](FakeGateway& g) { tries(g, "491702#1", {queueFull}); },
     60'000,
     {"491701 went 3", "491702 went 3"},
     "491701#1=1 491702#1=2 491701#2=1 491702#2=1 491701#3=1 491702#3=1",
     6},
    // Tried at 0, 1010 and 3020 ms; the next try would be at 7030.
    {"busy_until_the_deadline",
     one,
     10,
     [](FakeGateway& g) { tries(g, "491701#1", std::vector<Answer>(10, throttled)); },
     5000,
     {"491701 went 0: the gateway was too busy to take the SMS before the deadline: "
      "ESME_RTHROTTLED (0x00000058)"},
     "491701#1=3",
     1},
    {"a_throttled_part_leaves_its_room_to_another_number",
     {{"491701", 1}, {"491702", 1}},
     1,
     [](FakeGateway& g) { tries(g, "491701#1", {throttled}); },
     60'000,
     {"491701 went 1", "491702 went 1"},
     "491701#1=2 491702#1=1",
     1},
    {"a_part_unanswered_by_the_deadline_may_have_gone",
     threeOfTwo,
     1,
     [](FakeGateway& g) { tries(g, "491701#2", {silent}); },
     5000,
     {"491701 went 1 in doubt #2: the gateway did not answer in time",
      "491702 went 0: the time ran out before it went",
      "491703 went 0: the time ran out before it went"},
     "491701#1=1 491701#2=1",
     1},
    {"the_window_holds_two", numbersOfOne(5), 2, [](FakeGateway& g) { g.script.answerMs = 50; },
     60'000, allWent(5), eachOnce(5), 2},
    {"the_window_holds_one",
     threeOfTwo,
     1,
     [](FakeGateway&) {},
     60'000,
     {"491701 went 2", "491702 went 2", "491703 went 2"},
     "491701#1=1 491701#2=1 491702#1=1 491702#2=1 491703#1=1 491703#2=1",
     1},
    {"the_window_holds_a_hundred", numbersOfOne(150), 100, [](FakeGateway&) {}, 60'000,
     allWent(150), eachOnce(150), 100},
    {"connection_closed_with_parts_in_flight",
     threeOfTwo,
     2,
     [](FakeGateway& g) {
         g.script.instead = [heard = 0](FakeGateway& gateway, const Heard& h) mutable {
             // The command is tested first, so the bind does not raise the count. The first two
             // submit_sm go on to the script and are answered; the third and fourth, each number's
             // second part, are the ones this hook keeps.
             if (h.header.commandId != command::submitSm || ++heard < 3)
                 return false;
             // The end is set once, at the moment the third submit_sm is heard. The fourth still
             // goes out, as the session fills its window of 2 before it learns of the end.
             if (heard == 3)
                 gateway.endAt(h.at, "the gateway closed the connection");
             // True for the fourth as well, or the script would answer it and its part would not
             // be in doubt.
             return true;
         };
     },
     60'000,
     {"491701 went 1 in doubt #2: the gateway closed the connection",
      "491702 went 1 in doubt #2: the gateway closed the connection",
      "491703 went 0: the gateway closed the connection"},
     "491701#1=1 491702#1=1 491701#2=1 491702#2=1",
     2},
    // A send that fails has not written its PDU whole: that part did not go.
    {"connection_reset_under_a_send",
     threeOfTwo,
     2,
     [](FakeGateway& g) {
         g.script.instead = [heard = 0](FakeGateway& gateway, const Heard& h) mutable {
             if (h.header.commandId != command::submitSm || ++heard < 2)
                 return false;
             // This second submit_sm was itself heard whole, so 491702#1 is unanswered and in
             // doubt. The failure meets the next send, 491701#2, after 491701#1 has been answered:
             // 491701 keeps its one part and has nothing in doubt.
             gateway.sendFails = "the connection was reset";
             return true;
         };
     },
     60'000,
     {"491701 went 1: the connection was reset",
      "491702 went 0 in doubt #1: the connection was reset",
      "491703 went 0: the connection was reset"},
     "491701#1=1 491702#1=1",
     1},
    {"connection_closed_inside_an_answer",
     one,
     10,
     reactToFirstSubmit([](FakeGateway& g, const Heard& h) {
         // Five octets are enough to hold the whole command_length, so the session can say that
         // the PDU was to be 25 octets long.
         g.sendAt(h.at + 10, firstOctetsOfAnswer(h, 5));
         g.endAt(h.at + 10, "the gateway closed the connection");
     }),
     60'000,
     {"491701 went 0 in doubt #1: the connection ended 5 octets into a PDU of 25 (the gateway "
      "closed the connection)"},
     "491701#1=1",
     0},
    {"answer_to_a_sequence_number_never_sent",
     threeOfTwo,
     1,
     answerFirstSubmitWith([](const Heard& h) {
         // The bind had sequence_number 1 and this submit_sm has 2, so the answer names 102. An
         // answer that fits no request ends the whole send, not one part: the numbers still
         // waiting get the same reason.
         return encodeSubmitSmResp(h.header.sequenceNumber + 100, ESME_ROK, "491701-1");
     }),
     60'000,
     {"491701 went 0 in doubt #1: the gateway's submit_sm_resp answers sequence_number 102, which "
      "was never sent",
      "491702 went 0: the gateway's submit_sm_resp answers sequence_number 102, which was never "
      "sent",
      "491703 went 0: the gateway's submit_sm_resp answers sequence_number 102, which was never "
      "sent"},
     "491701#1=1",
     0},
    {"generic_nack_to_a_sequence_number_never_sent",
     one,
     1,
     answerFirstSubmitWith([](const Heard&) { return encodeGenericNack(0, ESME_RINVCMDLEN); }),
     60'000,
     {"491701 went 0 in doubt #1: the gateway's generic_nack (ESME_RINVCMDLEN (0x00000002)) "
      "answers sequence_number 0, which was never sent"},
     "491701#1=1",
     0},
    {"answered_with_another_command",
     one,
     1,
     answerFirstSubmitWith([](const Heard& h) {
         // The sequence_number is the right one and the body can be read, so the command is the
         // one thing that does not fit.
         return encodeBindTransceiverResp(h.header.sequenceNumber, ESME_ROK, "SMSC");
     }),
     60'000,
     {"491701 went 0 in doubt #1: the gateway answered the submit_sm (sequence_number 2) with "
      "bind_transceiver_resp"},
     "491701#1=1",
     0},
    {"an_answer_that_cannot_be_read",
     one,
     1,
     answerFirstSubmitWith([](const Heard& h) {
         // The body is the two characters "12" without the NUL that ends a message_id. The part
         // may well have been taken, so it is in doubt and not refused.
         return pdu(command::submitSmResp, ESME_ROK, h.header.sequenceNumber, "3132");
     }),
     60'000,
     {"491701 went 0 in doubt #1: the gateway's answer cannot be read: the submit_sm_resp's "
      "message_id has no end"},
     "491701#1=1",
     0},
    {"command_length_below_16",
     one,
     1,
     answerFirstSubmitWith([](const Heard&) { return hex("00000008 80000004 00000000"); }),
     60'000,
     {"491701 went 0 in doubt #1: a PDU's command_length is 8; it must be 16 to 65536"},
     "491701#1=1",
     0},
    {"command_length_above_64_kib",
     one,
     1,
     answerFirstSubmitWith([](const Heard&) { return hex("00010001 80000004 00000000"); }),
     60'000,
     {"491701 went 0 in doubt #1: a PDU's command_length is 65537; it must be 16 to 65536"},
     "491701#1=1",
     0},
    {"unbound_by_the_gateway",
     threeOfTwo,
     1,
     answerFirstSubmitWith([](const Heard&) { return encodeUnbind(9); }),
     60'000,
     {"491701 went 0 in doubt #1: the gateway ended the session (unbind)",
      "491702 went 0: the gateway ended the session (unbind)",
      "491703 went 0: the gateway ended the session (unbind)"},
     "491701#1=1",
     0},
};

INSTANTIATE_TEST_SUITE_P(Send, Sends, ::testing::ValuesIn(sendings),
                         [](const auto& info) { return std::string(info.param.name); });

// The times of each try of a part the gateway was too busy for: 1 s after the busy answer, then
// twice as long each time, for each busy answer its number gets.
struct Backoff {
    const char* name;
    std::function<void(FakeGateway&)> script;
    // The part whose times are compared, which need not be one the script makes busy: the last row
    // throttles 491701 and watches 491702.
    const char* part;
    std::vector<std::uint64_t> tries; // ms from the send's first submit_sm
};

class BacksOff : public ::testing::TestWithParam<Backoff> {};

TEST_P(BacksOff, OneSecondThenTwiceAsLong) {
    Exchange run;
    GetParam().script(run.gateway);
    run.bind();
    const std::uint64_t start = run.clock.now();
    // Three SMS in a window of 10: each part's first try goes at once, so any later time comes
    // from the backoff and not from a full window.
    run.session.submit(toEach({{"491701", 2}, {"491702", 1}}), 10, start + 60'000);
    EXPECT_EQ(run.gateway.triesOf(GetParam().part), GetParam().tries);
}

const Backoff backoffs[] = {
    // 10 ms for each answer: 0, 10 + 1000, 1020 + 2000, 3030 + 4000.
    {"throttled_three_times",
     [](FakeGateway& g) {
         tries(g, "491701#1", {throttled, throttled, throttled});
     },
     "491701#1",
     {0, 1010, 3020, 7030}},
    {"queue_full_twice",
     [](FakeGateway& g) {
         tries(g, "491702#1", {queueFull, queueFull});
     },
     "491702#1",
     {0, 1010, 3020}},
    // Both parts of 491701 go at 0 and are busy at 10: the second answer doubles the wait, and
    // both go again at 10 + 2000.
    {"two_parts_busy_at_once_wait_together",
     [](FakeGateway& g) {
         // The second part is busy once, so its second try, at 2010, is its last, whatever happens
         // to the first part after that. Waiting for each part on its own would have sent it at
         // 1010.
         tries(g, "491701#1", {throttled, throttled});
         tries(g, "491701#2", {throttled});
     },
     "491701#2",
     {0, 2010}},
    {"another_number_goes_at_once",
     [](FakeGateway& g) { tries(g, "491701#1", {throttled}); },
     "491702#1",
     {0}},
};

INSTANTIATE_TEST_SUITE_P(Busy, BacksOff, ::testing::ValuesIn(backoffs),
                         [](const auto& info) { return std::string(info.param.name); });

// A send is checked whole before its first submit_sm. One SMS that cannot be encoded, or a window
// out of range, stops every number, so no recipient is left with part of a message because of a
// fault that could be seen beforehand.
TEST(Sends, NoPartOfASendThatCannotAllGo) {
    struct Refused {
        std::vector<Recipient> recipients;
        std::size_t window;
        std::string why;
    };
    std::vector<Recipient> tooLong = toEach({{"491701", 1}, {"491702", 2}});
    // The fault is in the last part of the last number, at 255 octets one over the limit of 254. A
    // check made part by part while sending would have let the three parts before it go.
    tooLong[1].parts[1].shortMessage = Octets(255, 'a');
    const std::string windowOf = "the SMPP window of ";
    const Refused refused[] = {
        {tooLong, 10,
         "the SMS cannot be sent: the submit_sm's short_message is 255 octets; SMPP allows 254"},
        {toEach({{"491701", 1}, {"491702", 2}}), 0, windowOf + "0 is not 1 to 100"},
        {toEach({{"491701", 1}, {"491702", 2}}), 101, windowOf + "101 is not 1 to 100"},
    };
    for (const Refused& r : refused) {
        // A new session for each row, so that the submits heard belong to that row alone.
        Exchange run;
        run.bind();
        std::vector<NumberOutcome> outcomes =
            run.session.submit(r.recipients, r.window, t0 + 60'000);
        // Both numbers carry the reason and neither is in doubt, although 491701 had nothing wrong
        // with it.
        EXPECT_EQ(shown(outcomes),
                  (std::vector<std::string>{"491701 went 0: " + r.why, "491702 went 0: " + r.why}));
        EXPECT_EQ(run.gateway.submits(), "") << r.why;
        // The fault lies in what was asked, not in the connection, so the session stays bound and
        // can take another send.
        EXPECT_TRUE(run.session.bound()) << r.why;
    }
}

TEST(Sends, NothingWithoutABind) {
    Exchange run;
    answerBind(run.gateway, {ESME_RINVPASWD});
    // True means that there is a reason, which is to say that the login was refused.
    ASSERT_TRUE(run.session.bind(account, t0 + 5000));
    std::vector<NumberOutcome> outcomes = run.session.submit(toEach(one), 10, t0 + 60'000);
    // The reason the bind failed is kept and given again for each number, so the caller learns why
    // nothing went without holding on to what bind returned.
    EXPECT_EQ(shown(outcomes), std::vector<std::string>{
                                   "491701 went 0: the gateway refused the PIN (ESME_RINVPASWD)"});
    EXPECT_EQ(run.gateway.submits(), "");
}

// The stages: logging in once the bind has gone, sending once it is answered, and each part's
// last answer (a busy one is not the last).
TEST(Sends, TellsTheStagesAndEachPartSettled) {
    Exchange run;
    tries(run.gateway, "491701#1", {throttled});
    // A refusal settles its part just as an acceptance does. With the retry above, five submit_sm
    // are heard for four parts, and "settled" is told four times.
    tries(run.gateway, "491702#2", {{ESME_RINVDSTADR}});
    run.bind();
    run.session.submit(toEach({{"491701", 2}, {"491702", 2}}), 10, t0 + 60'000);
    EXPECT_EQ(run.told, (std::vector<std::string>{"bind sent (1 PDU heard)", "bound (1 PDU heard)",
                                                  "settled", "settled", "settled", "settled"}));
}

// --- the gateway's requests ---

struct Request {
    const char* name;
    Octets octets;                                       // what the gateway sends
    // nullptr keeps the default of Exchange, which answers ESME_ROK.
    std::function<std::uint32_t(const DeliverSm&)> keep; // how the owner takes a deliver_sm
    const char* answer;                                  // the session's answer
    // Empty where the request does not reach the owner, as with a command that is unknown or a
    // deliver_sm that cannot be read.
    std::vector<DeliverSm> delivered;
};

class AnswersTheGateway : public ::testing::TestWithParam<Request> {};

// While a part waits for its answer, the gateway's request comes; the send goes on.
TEST_P(AnswersTheGateway, AndGoesOn) {
    Exchange run;
    // With answers after 100 ms, a request set 50 ms after the bind falls while the submit_sm is
    // still waiting.
    run.gateway.script.answerMs = 100;
    if (GetParam().keep)
        run.keep = GetParam().keep;
    run.bind();
    run.gateway.sendAt(run.clock.now() + 50, GetParam().octets);
    std::vector<NumberOutcome> outcomes = run.session.submit(toEach(one), 10, t0 + 60'000);
    EXPECT_EQ(shown(outcomes), std::vector<std::string>{"491701 went 1"});
    // The bind, the submit_sm and the session's answer to the request, in that order: the answer
    // is neither missing nor sent twice.
    ASSERT_EQ(run.gateway.heard.size(), 3u);
    EXPECT_EQ(hexOf(run.gateway.heard[2].octets), hexOf(GetParam().answer));
    EXPECT_EQ(run.delivered, GetParam().delivered);
}

// Each answer repeats the request's sequence_number. A deliver_sm_resp is 17 octets, the header
// and the NUL of an empty message_id, and its status 0x64 is ESME_RX_T_APPN. The unknown command
// gets a generic_nack with status 3. The unreadable deliver_sm gives its short_message as 0x28, or
// 40, octets where 2 follow, and gets a generic_nack with status 1; its owner does not see it.
const Request requests[] = {
    {"enquire_link", encodeEnquireLink(7), nullptr, "00000010 80000015 00000000 00000007", {}},
    {"a_receipt_kept",
     encodeDeliverSm(0x10, receipt()),
     nullptr,
     "00000011 80000005 00000000 00000010 00",
     {receipt()}},
    // The history cannot be written: the gateway delivers it again later.
    {"a_receipt_not_kept",
     encodeDeliverSm(0x10, receipt()),
     [](const DeliverSm&) { return ESME_RX_T_APPN; },
     "00000011 80000005 00000064 00000010 00",
     {receipt()}},
    {"a_receipt_whose_owner_throws",
     encodeDeliverSm(0x10, receipt()),
     [](const DeliverSm&) -> std::uint32_t { throw std::runtime_error("disk full"); },
     "00000011 80000005 00000064 00000010 00",
     {receipt()}},
    {"an_unknown_command",
     hex("00000014 00000103 00000000 00000021 01020304"),
     nullptr,
     "00000010 80000000 00000003 00000021",
     {}},
    {"a_deliver_sm_that_cannot_be_read",
     pdu(command::deliverSm, ESME_ROK, 0x10,
         "00 01 01 34393137303132333435363700 05 00 736d736465736b00 04 00 00 00 00 00 00 00 00"
         "28 6869"),
     nullptr,
     "00000010 80000000 00000001 00000010",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Request, AnswersTheGateway, ::testing::ValuesIn(requests),
                         [](const auto& info) { return std::string(info.param.name); });

// A receipt that comes in the same read as the answer to its message is handed over after that
// answer was taken, so that its owner knows the id it names; and the owner may answer a
// deliver_sm later, once (a receipt held until its message's answer comes).
TEST(AnswersTheGateway, ADeliverSmAfterTheAnswersOfItsReadAndWhenItsOwnerSays) {
    Exchange run;
    std::vector<std::uint32_t> held;
    std::vector<std::string> idsKnown;
    // This replaces the events of Exchange, so nothing here answers a deliver_sm until the test
    // does so itself.
    run.session.setEvents({.delivered = [&](const std::vector<Delivered>& arrived) {
        // sending gives the window of the send under way, or null when there is none. Inside the
        // callback it already shows the ids taken so far, which lets an owner match a receipt with
        // its message.
        const SubmitWindow* sending = run.session.sending();
        idsKnown.push_back(sending ? sending->outcomes().at(0).messageIds.at(0) : "no send");
        for (const Delivered& one : arrived)
            held.push_back(one.sequence);
    }});
    run.gateway.script.instead = onFirstSubmit([](FakeGateway& gateway, const Heard& h) {
        const std::uint64_t at = h.at + 10;
        // The receipt is put on the wire before the answer. The id can be known in the callback
        // just because the session hands deliver_sm over after the answers; in the order of the
        // wire, idsKnown would hold an empty string.
        gateway.sendAt(at, encodeDeliverSm(0x44, receipt()));
        gateway.sendAt(at, encodeSubmitSmResp(h.header.sequenceNumber, ESME_ROK, "491701-1"), true);
    });
    run.bind();
    EXPECT_EQ(shown(run.session.submit(toEach(one), 10, t0 + 60'000)),
              std::vector<std::string>{"491701 went 1"});
    EXPECT_EQ(idsKnown, std::vector<std::string>{"491701-1"});
    ASSERT_EQ(held, std::vector<std::uint32_t>{0x44});
    EXPECT_TRUE(run.gateway.heardOf(command::deliverSmResp).empty()) << "answered by itself";
    EXPECT_TRUE(run.session.answerDelivery(0x44, ESME_ROK));
    // answerDelivery gives false for a sequence_number already answered or not delivered, and
    // sends nothing for it: the wire holds one deliver_sm_resp after the three calls.
    EXPECT_FALSE(run.session.answerDelivery(0x44, ESME_ROK)) << "answered twice";
    EXPECT_FALSE(run.session.answerDelivery(0x45, ESME_ROK)) << "never delivered";
    ASSERT_EQ(run.gateway.heardOf(command::deliverSmResp).size(), 1u);
    EXPECT_EQ(hexOf(run.gateway.heardOf(command::deliverSmResp)[0].octets),
              hexOf("00000011 80000005 00000000 00000044 00"));
}

// What a fetch waits for after its bind: the answer to an enquire_link, with what the gateway
// pushed before it taken and answered; at most until the time given.
TEST(EnquiresTheLink, TakingWhatComesBeforeTheAnswer) {
    struct Row {
        const char* name;
        std::function<void(Exchange&)> script; // after the bind
        bool answered;
        std::size_t delivered;
        std::uint64_t tookMs; // from the enquire_link
        bool stillBound;
    };
    const Row rows[] = {
        {"answered", [](Exchange&) {}, true, 0, 10, true},
        {"a_receipt_pushed_first",
         [](Exchange& run) {
             // The receipt comes at 5 ms and the answer at 10. The call still takes 10 ms, so a
             // deliver_sm does not count as the answer and does not end the wait.
             run.gateway.sendAt(run.clock.now() + 5, encodeDeliverSm(0x31, receipt()));
         },
         true, 1, 10, true},
        {"never_answered", [](Exchange& run) { run.gateway.script.enquireLink = silent; }, false, 0,
         2000, true},
        {"the_connection_ends_first",
         [](Exchange& run) {
             // The gateway is silent here too, so the 5 ms expected can come just from the end of
             // the connection: the call does not sit out its 2000 ms. In the row before, silence
             // alone uses up the time but leaves the session bound.
             run.gateway.script.enquireLink = silent;
             run.gateway.endAt(run.clock.now() + 5, "the gateway closed the connection");
         },
         false, 0, 5, false},
    };
    for (const Row& row : rows) {
        // These rows share one test, so a failure needs the row's name to be told from the others.
        SCOPED_TRACE(row.name);
        Exchange run;
        run.bind();
        row.script(run);
        const std::uint64_t asked = run.clock.now();
        EXPECT_EQ(run.session.enquireLink(asked + 2000), row.answered);
        EXPECT_EQ(run.delivered.size(), row.delivered);
        EXPECT_EQ(run.clock.now() - asked, row.tookMs);
        EXPECT_EQ(run.session.bound(), row.stillBound);
    }
}

TEST(EnquiresTheLink, NotASessionThatIsNotBound) {
    Exchange run;
    // Without a bind the call gives false and puts nothing on the wire.
    EXPECT_FALSE(run.session.enquireLink(t0 + 2000));
    EXPECT_TRUE(run.gateway.heard.empty());
}

TEST(AnswersTheGateway, AnUnbindAndTheSessionEnds) {
    Exchange run;
    run.gateway.script.answerMs = 100;
    run.bind();
    // At 50 ms, before the answer due at 100, so the part is in flight when the session ends and
    // has to be in doubt.
    run.gateway.sendAt(run.clock.now() + 50, encodeUnbind(7));
    std::vector<NumberOutcome> outcomes = run.session.submit(toEach(one), 10, t0 + 60'000);
    EXPECT_EQ(shown(outcomes),
              std::vector<std::string>{
                  "491701 went 0 in doubt #1: the gateway ended the session (unbind)"});
    ASSERT_EQ(run.gateway.heard.size(), 3u);
    // The session answers with unbind_resp, with the gateway's own sequence_number 7, before it
    // counts itself as ended.
    EXPECT_EQ(hexOf(run.gateway.heard[2].octets), hexOf("00000010 80000006 00000000 00000007"));
    EXPECT_EQ(run.session.ended(), "the gateway ended the session (unbind)");
    run.session.unbind(t0 + 60'000);
    EXPECT_EQ(run.gateway.heard.size(), 3u) << "no unbind of ours after the gateway's";
}

TEST(AnswersTheGateway, AnEnquireLinkBeforeTheBindIsAnswered) {
    Exchange run;
    run.gateway.script.answerMs = 100;
    // The bind's answer is due at 100 ms, so this falls inside the wait for it. The session has to
    // answer the link check and go on waiting, not take it for a wrong answer to the bind.
    run.gateway.sendAt(t0 + 50, encodeEnquireLink(3));
    run.bind();
    ASSERT_EQ(run.gateway.heard.size(), 2u);
    EXPECT_EQ(hexOf(run.gateway.heard[1].octets), hexOf("00000010 80000015 00000000 00000003"));
}

// --- the end ---

struct Ending {
    const char* name;
    bool answered;       // the gateway answers the unbind (after 10 ms)
    std::uint64_t until; // from the unbind
    // Exact, not a bound: the shortest of the answer's delay, Session::unbindWaitMs and the time
    // left until the deadline.
    std::uint64_t took;  // what the unbind took
};

class Unbinds : public ::testing::TestWithParam<Ending> {};

TEST_P(Unbinds, WaitingBoundedForItsAnswer) {
    Exchange run;
    run.gateway.script.unbind.silent = !GetParam().answered;
    run.bind();
    run.session.submit(toEach(one), 10, t0 + 60'000);
    const std::uint64_t start = run.clock.now();
    run.session.unbind(start + GetParam().until);
    EXPECT_EQ(run.clock.now() - start, GetParam().took);
    // Holds for the row with no time left too: at its deadline the session still sends the unbind
    // and just does not wait for the answer.
    ASSERT_EQ(run.gateway.heardOf(command::unbind).size(), 1u);
    EXPECT_EQ(run.gateway.heard.back().header.commandId, command::unbind);
    // The session is no longer bound even if the gateway stayed silent, and ended has no reason to
    // give, since an unbind of its own is not a fault.
    EXPECT_FALSE(run.session.bound());
    EXPECT_EQ(run.session.ended(), std::nullopt);
}

const Ending endings[] = {
    {"answered", true, 60'000, 10},
    {"unanswered", false, 60'000, Session::unbindWaitMs},
    {"unanswered_by_a_nearer_deadline", false, 300, 300},
    {"at_the_deadline", false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(End, Unbinds, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Unbinds, NotASessionThatIsNotBound) {
    Exchange run;
    answerBind(run.gateway, {ESME_RINVPASWD});
    // The reason is there, so the login was refused: with no bind in place there is nothing to
    // unbind.
    ASSERT_TRUE(run.session.bind(account, t0 + 5000));
    run.session.unbind(t0 + 60'000);
    EXPECT_TRUE(run.gateway.heardOf(command::unbind).empty());
}

// An answer that comes after its send's deadline, while the unbind waits, is no stray answer;
// its part stays in doubt.
TEST(Unbinds, TakingALateAnswerAsNoFault) {
    Exchange run;
    run.gateway.script.unbind.silent = true;
    run.gateway.script.instead = onFirstSubmit([](FakeGateway& g, const Heard& h) {
        // 5500 ms after the submit_sm is past the send's deadline of 5000 and inside the second
        // that the unbind then waits, which ends at 6000.
        g.sendAt(h.at + 5500, encodeSubmitSmResp(h.header.sequenceNumber, ESME_ROK, "491701-1"));
    });
    run.bind();
    const std::uint64_t start = run.clock.now();
    std::vector<NumberOutcome> outcomes = run.session.submit(toEach(one), 10, start + 5000);
    EXPECT_EQ(
        shown(outcomes),
        std::vector<std::string>{"491701 went 0 in doubt #1: the gateway did not answer in time"});
    run.session.unbind(start + 60'000);
    // The late answer does not cut the unbind's wait short, as it is not the answer the unbind
    // waits for.
    EXPECT_EQ(run.clock.now(), start + 6000);
    EXPECT_EQ(run.session.ended(), std::nullopt);
}

// --- between transactions ---

// What a listening session sent, each "command@seconds" from the end of its bind.
std::vector<std::string> sentSinceBind(const FakeGateway& gateway, std::uint64_t bound) {
    std::vector<std::string> sent;
    for (const Heard& h : gateway.heard) {
        // The bind went before bound was read, so h.at - bound would wrap around to a huge number
        // for it.
        if (h.header.commandId == command::bindTransceiver)
            continue;
        const char* name = h.header.commandId == command::enquireLink       ? "enquire_link"
                           : h.header.commandId == command::enquireLinkResp ? "enquire_link_resp"
                           : h.header.commandId == command::unbind          ? "unbind"
                           : h.header.commandId == command::unbindResp      ? "unbind_resp"
                           : h.header.commandId == command::deliverSmResp   ? "deliver_sm_resp"
                                                                            : "other";
        // Whole seconds, rounded down, so the 10 ms that an answer takes do not show: an
        // enquire_link at 120,010 ms reads "@120".
        sent.push_back(std::string(name) + "@" + std::to_string((h.at - bound) / 1000));
    }
    return sent;
}

// Bound, then kept three minutes: its own enquire_link after each quiet minute, counted from the
// gateway's last octets; the gateway's requests answered; at the end of the stay an unbind. No
// answer to its enquire_link drops the bind; the gateway's unbind or the connection's end ends
// it; its owner's request stops it with the session still bound. Between events it waits
// (the waits that ended are counted): it never looks at the connection in between.
TEST(ListensBetweenTransactions, UntilItsStayIsOver) {
    constexpr std::uint64_t minute = 60'000;
    struct Row {
        const char* name;
        std::function<void(Exchange&, std::uint64_t bound)> script;
        ListenEnd end;
        std::vector<std::string> sent;
        std::uint64_t endedAfterS; // from the bind
        // A ceiling and not an exact count: it catches a loop that polls the connection without
        // failing one that wakes less often.
        std::uint64_t mostWakeUps;
        bool stillBound;
    };
    const std::uint64_t stopAt = 90'000;
    // The times follow from the gateway's last octets plus 60 seconds. Asked at 50, the session
    // asks at 110 and 170; with a receipt at 30, at 90 and 150. The stay ends at 180 with an
    // unbind whatever is due next. An enquire_link sent at 60 is given up at 70, and the session
    // is then left bound for its caller to drop.
    const Row rows[] = {
        {"quiet",
         [](Exchange&, std::uint64_t) {},
         ListenEnd::stayOver,
         {"enquire_link@60", "enquire_link@120", "unbind@180"},
         180,
         3,
         false},
        {"the_gateway_asks_first",
         [](Exchange& run, std::uint64_t bound) {
             run.gateway.sendAt(bound + 50'000, encodeEnquireLink(9));
         },
         ListenEnd::stayOver,
         {"enquire_link_resp@50", "enquire_link@110", "enquire_link@170", "unbind@180"},
         180,
         4,
         false},
        {"a_receipt_answered_by_its_owner",
         [](Exchange& run, std::uint64_t bound) {
             run.gateway.sendAt(bound + 30'000, encodeDeliverSm(0x51, receipt()));
         },
         ListenEnd::stayOver,
         {"deliver_sm_resp@30", "enquire_link@90", "enquire_link@150", "unbind@180"},
         180,
         4,
         false},
        {"its_enquire_link_unanswered",
         [](Exchange& run, std::uint64_t) { run.gateway.script.enquireLink = silent; },
         ListenEnd::unanswered,
         {"enquire_link@60"},
         70,
         1,
         true},
        {"the_gateway_unbinds",
         [](Exchange& run, std::uint64_t bound) {
             run.gateway.sendAt(bound + 30'000, encodeUnbind(9));
         },
         ListenEnd::ended,
         {"unbind_resp@30"},
         30,
         1,
         false},
        {"the_connection_ends",
         [](Exchange& run, std::uint64_t bound) {
             run.gateway.endAt(bound + 45'000, "the gateway closed the connection");
         },
         ListenEnd::ended,
         {},
         45,
         1,
         false},
        // The owner's wake is the transport's wait ending early.
        {"its_owner_asks",
         [&](Exchange& run, std::uint64_t bound) { run.gateway.wakeAt = bound + stopAt; },
         ListenEnd::asked,
         {"enquire_link@60"},
         90,
         2,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Exchange run;
        run.bind();
        const std::uint64_t bound = run.clock.now();
        // The script gets the time of the bind, so what it plans and the seconds expected count
        // from the same moment.
        row.script(run, bound);
        std::atomic<std::uint64_t> wakeUps{0};
        std::uint64_t lookedAtTheClock = 0; // what waits for a time of its own
        // The stop request looks at the row as well as the clock: without that, the rows that stay
        // for 180 seconds would also be stopped at 90.
        const ListenEnd end = listenBetweenTransactions(
            run.session, run.clock, bound + 3 * minute,
            [&] { return run.clock.now() >= bound + stopAt && row.end == ListenEnd::asked; },
            &wakeUps, [&] { ++lookedAtTheClock; });
        EXPECT_EQ(end, row.end);
        // The last callback runs once for each wait that ended, so an owner can use it for work of
        // its own that is due at some time.
        EXPECT_EQ(lookedAtTheClock, wakeUps.load()) << "not after each wait";
        EXPECT_EQ(sentSinceBind(run.gateway, bound), row.sent);
        EXPECT_EQ((run.clock.now() - bound) / 1000, row.endedAfterS);
        EXPECT_LE(wakeUps.load(), row.mostWakeUps);
        EXPECT_EQ(run.session.bound(), row.stillBound);
    }
}

// Asked to stop while its enquire_link waits for an answer: it stops at once, and the answer
// that comes later, in the next transaction, is no fault.
TEST(ListensBetweenTransactions, StopsWhileItsEnquireLinkWaits) {
    Exchange run;
    // The enquire_link goes 60 seconds after the bind and is answered at 65; the request to stop
    // comes at 61, between the two.
    run.gateway.script.answerMs = 5000;
    run.bind();
    const std::uint64_t bound = run.clock.now();
    const std::uint64_t asked = bound + 60'000 + 1000;
    run.gateway.wakeAt = asked;
    EXPECT_EQ(listenBetweenTransactions(run.session, run.clock, bound + 600'000,
                                        [&] { return run.clock.now() >= asked; }),
              ListenEnd::asked);
    // Exactly the time asked: the session waits neither for the answer due 4 seconds later nor for
    // the end of its stay.
    EXPECT_EQ(run.clock.now(), asked);
    // This submit_sm goes at 61 seconds and is answered at 66, so the enquire_link's answer, at
    // 65, comes first and has to be passed over without ending the send.
    EXPECT_EQ(shown(run.session.submit(toEach(one), 10, run.clock.now() + 60'000)),
              std::vector<std::string>{"491701 went 1"});
    EXPECT_TRUE(run.session.bound());
}

} // namespace
