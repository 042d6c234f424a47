// Whether a certificate's names are for the gateway's host: addresses, names, wildcards and
// the common name. Beside each case, what curl --cacert (7.88, OpenSSL) decides for the same
// names: measured against stunnel where with-gateway.sh has such a certificate, otherwise by
// its rules. tests/gateway_chain/https_chain_test.cpp shows ours through a real TLS server.
#include "telvora/http/host_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using telvora::CertificateNames;

std::string v4(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    return {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
}

// ::1, and 127.0.0.1 as an IPv4-mapped IPv6 address (::ffff:127.0.0.1).
const std::string v6Loopback = std::string(15, '\0') + '\1';
const std::string v6Mapped = std::string(10, '\0') + "\xff\xff" + v4(127, 0, 0, 1);

struct Case {
    const char* name;
    const wchar_t* host;
    CertificateNames names;
    bool matches;
    bool curlMatches; // what curl --cacert decides for a certificate with these names
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class HostName : public ::testing::TestWithParam<Case> {};

TEST_P(HostName, MatchesOnlyAsRfc6125Says) {
    EXPECT_EQ(telvora::namesHost(GetParam().names, GetParam().host), GetParam().matches);
}

const Case cases[] = {
    // An address: its own bytes in an IP address entry, nothing else.
    {"address_in_an_ip_entry", L"127.0.0.1", {{}, {v4(127, 0, 0, 1)}, {}}, true, true},
    {"address_among_others",
     L"127.0.0.1",
     {{L"localhost"}, {v4(10, 0, 0, 1), v4(127, 0, 0, 1)}, {}},
     true,
     true},
    {"another_address", L"127.0.0.1", {{}, {v4(127, 0, 0, 2)}, {}}, false, false},
    {"address_as_a_dns_entry", L"127.0.0.1", {{L"127.0.0.1"}, {}, {}}, false, false},
    // curl compares an address with the common name as text and accepts it.
    {"address_as_the_common_name", L"127.0.0.1", {{}, {}, L"127.0.0.1"}, false, true},
    {"wildcard_over_the_last_octets", L"127.0.0.1", {{L"*.0.0.1"}, {}, {}}, false, false},
    {"wildcard_over_the_last_octets_in_the_common_name",
     L"127.0.0.1",
     {{}, {}, L"*.0.0.1"},
     false,
     false},
    {"wildcard_over_the_last_octet", L"127.0.0.1", {{L"*.1"}, {}, {}}, false, false},
    {"star_for_the_last_octet", L"127.0.0.1", {{L"127.0.0.*"}, {}, {}}, false, false},
    {"address_with_a_final_dot", L"127.0.0.1.", {{}, {v4(127, 0, 0, 1)}, {}}, true, false},
    {"wildcard_over_an_address_with_a_final_dot",
     L"127.0.0.1.",
     {{L"*.0.0.1"}, {}, {}},
     false,
     true},
    {"ipv6_address", L"::1", {{}, {v6Loopback}, {}}, true, true},
    {"ipv6_address_written_out", L"0:0:0:0:0:0:0:1", {{}, {v6Loopback}, {}}, true, true},
    {"ipv6_host_ipv4_entry", L"::1", {{}, {v4(127, 0, 0, 1)}, {}}, false, false},
    {"ipv4_host_mapped_ipv6_entry", L"127.0.0.1", {{}, {v6Mapped}, {}}, false, false},
    {"ipv6_address_as_a_dns_entry", L"::1", {{L"::1"}, {}, {}}, false, false},
    {"ipv6_address_with_a_zone", L"fe80::1%eth0", {{L"fe80::1%eth0"}, {}, {}}, false, false},

    // A name: a DNS entry, letters in either case.
    {"name_in_a_dns_entry", L"localhost", {{L"localhost"}, {}, {}}, true, true},
    {"name_in_capitals", L"LocalHost", {{L"localhost"}, {}, {}}, true, true},
    {"dns_entry_in_capitals", L"localhost", {{L"LOCALHOST"}, {}, {}}, true, true},
    {"name_with_a_final_dot", L"localhost.", {{L"localhost"}, {}, {}}, true, true},
    {"dns_entry_with_a_final_dot", L"localhost", {{L"localhost."}, {}, {}}, true, true},
    {"another_name", L"localhost", {{L"gateway.example.invalid"}, {}, {}}, false, false},
    {"name_longer_than_the_entry",
     L"localhost.example.test",
     {{L"localhost"}, {}, {}},
     false,
     false},
    {"name_and_an_ip_entry_only", L"localhost", {{}, {v4(127, 0, 0, 1)}, {}}, false, false},
    {"empty_dns_entry", L"localhost", {{L""}, {}, {}}, false, false},
    {"no_names_at_all", L"localhost", {{}, {}, {}}, false, false},

    // A wildcard: the whole first label, two labels at least after it.
    {"wildcard", L"a.example.test", {{L"*.example.test"}, {}, {}}, true, true},
    {"wildcard_in_capitals", L"A.Example.TEST", {{L"*.example.test"}, {}, {}}, true, true},
    {"wildcard_for_two_labels", L"a.b.example.test", {{L"*.example.test"}, {}, {}}, false, false},
    {"wildcard_for_no_label", L"example.test", {{L"*.example.test"}, {}, {}}, false, false},
    {"wildcard_over_a_top_level_domain", L"example.test", {{L"*.test"}, {}, {}}, false, false},
    {"star_and_letters", L"foo.example.test", {{L"f*.example.test"}, {}, {}}, false, false},
    {"letters_and_star", L"foo.example.test", {{L"*o.example.test"}, {}, {}}, false, false},
    {"star_inside_a_label", L"foo.example.test", {{L"f*o.example.test"}, {}, {}}, false, false},
    {"star_not_first", L"a.b.example.test", {{L"a.*.example.test"}, {}, {}}, false, false},
    {"star_alone", L"localhost", {{L"*"}, {}, {}}, false, false},

    // The common name: only when the alternative name has no DNS and no IP address entry.
    {"common_name_alone", L"localhost", {{}, {}, L"localhost"}, true, true},
    {"common_name_in_capitals", L"localhost", {{}, {}, L"LOCALHOST"}, true, true},
    {"common_name_wildcard", L"a.example.test", {{}, {}, L"*.example.test"}, true, true},
    {"common_name_beside_a_dns_entry",
     L"localhost",
     {{L"gateway.example.invalid"}, {}, L"localhost"},
     false,
     false},
    {"common_name_beside_an_ip_entry",
     L"localhost",
     {{}, {v4(127, 0, 0, 1)}, L"localhost"},
     false,
     false},
    {"another_common_name", L"localhost", {{}, {}, L"gateway.example.invalid"}, false, false},
};

INSTANTIATE_TEST_SUITE_P(Certificates, HostName, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
