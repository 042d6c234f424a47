#include "tests/gateway_chain/chain.h"

#include <winhttp.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace chain {
namespace {

// Opened as binary so that offsets agree with the file sizes that Logs notes. A file that cannot
// be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path, uintmax_t from = 0) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// "a+b%21" becomes "a b!". Decoded characters are not looked at again, so "%2B" gives a plus and
// not a blank. A percent sign without two characters after it is copied as it is; two that are no
// hex digits make stoi throw.
std::string urlDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The high byte comes first: 0x04 0x10 becomes U+0410. The casts to unsigned char stop bytes from
// 0x80 up from turning negative and spoiling the other half. An odd last byte is dropped.
std::wstring fromUcs2(const std::string& bytes) {
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                     static_cast<unsigned char>(bytes[i + 1]));
    return text;
}

// One part of a long message: which message (reference), how many parts, which one.
struct Part {
    // The defaults describe a message in a single part, so a header that partOf does not recognise
    // counts as complete at once.
    unsigned reference = 0, count = 1, number = 1;
};

// Looks at the first element of the header, whose id is in byte 1. With id 0x00 the reference is
// one byte: 05 00 03 2A 02 01 is reference 42, two parts, number 1. With id 0x08 it is two bytes:
// 06 08 04 01 2C 03 02 is reference 300, three parts, number 2.
Part partOf(const std::string& udh) {
    Part part;
    if (udh.size() >= 6 && udh[1] == 0x00) {
        part = {static_cast<unsigned char>(udh[3]), static_cast<unsigned char>(udh[4]),
                static_cast<unsigned char>(udh[5])};
    } else if (udh.size() >= 7 && udh[1] == 0x08) {
        part = {static_cast<unsigned>(static_cast<unsigned char>(udh[3]) << 8 |
                                      static_cast<unsigned char>(udh[4])),
                static_cast<unsigned char>(udh[5]), static_cast<unsigned char>(udh[6])};
    }
    return part;
}

std::string word(std::istringstream& in) {
    std::string w;
    in >> w;
    return w;
}

} // namespace

std::string environment(const char* name) {
    char value[4096];
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// Wine by default maps drive Z: to the root of the Linux file system, so "/tmp/x" becomes
// "Z:\tmp\x".
std::wstring windowsPath(const std::string& unixPath) {
    std::wstring path = L"Z:" + widened(unixPath);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// The first call measures, the second converts. Lengths are passed explicitly, so NULs inside the
// text survive and none is added to the count. Empty input gives an empty string. With flags 0,
// invalid UTF-8 does not fail but turns into U+FFFD, which received relies on to recognise UCS-2
// parts.
std::wstring widened(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// The last two arguments must stay null, because the API refuses them for CP_UTF8. With CP_ACP, a
// character that the code page lacks is replaced without any error.
static std::string narrowed(UINT codePage, const std::wstring& wide) {
    int n = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                        nullptr, nullptr);
    return text;
}

std::string utf8(const std::wstring& wide) {
    return narrowed(CP_UTF8, wide);
}

std::string ansi(const std::wstring& wide) {
    return narrowed(CP_ACP, wide);
}

// Adds whole pieces until the text is long enough, then cuts it. With "x" each of the first pieces
// has 10 characters, so length 12 gives "part 0 x; pa". The running numbers make a lost or swapped
// part show up in a comparison.
std::wstring numberedText(size_t length, const std::wstring& about) {
    std::wstring text;
    for (int i = 0; text.size() < length; ++i) {
        text += L"part " + std::to_wstring(i);
        text += L" " + about + L"; ";
    }
    text.resize(length);
    return text;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Delivered.
void PrintTo(const Delivered& message, std::ostream* out) {
    *out << "from " << message.from << " to " << message.to << ": " << utf8(message.text);
}

namespace {

// "NAME=PORT NAME=PORT ...", as with-gateway.sh lists its further TLS servers.
std::map<std::string, uint16_t> portsOf(const std::string& list) {
    std::map<std::string, uint16_t> ports;
    std::istringstream entries(list);
    std::string entry;
    while (entries >> entry) {
        size_t equals = entry.rfind('=');
        if (equals != std::string::npos)
            ports[entry.substr(0, equals)] =
                static_cast<uint16_t>(std::stoi(entry.substr(equals + 1)));
    }
    return ports;
}

} // namespace

const Services& Services::get() {
    static const Services services{environment("GATEWAY_SENDSMS_URL"),
                                   environment("GATEWAY_DOWN_URL"),
                                   environment("GATEWAY_HUNG_URL"),
                                   environment("GATEWAY_PROXY"),
                                   environment("GATEWAY_PROXY_USER"),
                                   environment("GATEWAY_PROXY_PASSWORD"),
                                   environment("GATEWAY_ACCOUNT_USER"),
                                   environment("GATEWAY_ACCOUNT_PIN"),
                                   environment("GATEWAY_RECEIVED"),
                                   environment("GATEWAY_LOGS"),
                                   environment("GATEWAY_HTTPS_URL"),
                                   environment("GATEWAY_HTTPS_OTHER_NAME_URL"),
                                   environment("GATEWAY_HTTPS_EXPIRED_URL"),
                                   environment("GATEWAY_HTTPS_UNTRUSTED_URL"),
                                   environment("GATEWAY_CA_PEM"),
                                   environment("GATEWAY_CA_DER"),
                                   environment("GATEWAY_HTTPS_FORGED_ROOT_URL"),
                                   environment("GATEWAY_HTTPS_FORGED_SELF_URL"),
                                   environment("GATEWAY_HTTPS_OWN_CHAIN_URL"),
                                   environment("GATEWAY_CA_BUNDLE_PEM"),
                                   environment("GATEWAY_OWN_BUNDLE_PEM"),
                                   environment("GATEWAY_CERTS"),
                                   portsOf(environment("GATEWAY_TLS_PORTS"))};
    return services;
}

const Smsc& Smsc::get() {
    static const Smsc smsc{
        environment("GATEWAY_SMPP_URL"),       environment("GATEWAY_SMPPS_URL"),
        environment("GATEWAY_SMPP_SYSTEM_ID"), environment("GATEWAY_SMPP_PASSWORD"),
        environment("GATEWAY_SMPP_LOG"),       environment("GATEWAY_SMPP_REFUSING_PROXY"),
        environment("GATEWAY_SMPP_CONTROL")};
    return smsc;
}

const std::string& SmscEntry::operator[](const std::string& name) const {
    static const std::string none;
    auto found = fields.find(name);
    return found == fields.end() ? none : found->second;
}

bool SmscEntry::is(const char* dir, const char* command) const {
    return (*this)["dir"] == dir && (*this)["command"] == command;
}

namespace {

// The log's lines are flat JSON objects that smsc.js writes: strings (with no escapes but
// \" and \\, which no field of ours holds), numbers, true, false and null.
SmscEntry smscEntryOf(const std::string& line) {
    SmscEntry entry;
    size_t at = line.find('"');
    while (at != std::string::npos) {
        size_t keyEnd = line.find('"', at + 1);
        if (keyEnd == std::string::npos || keyEnd + 1 >= line.size() || line[keyEnd + 1] != ':')
            break;
        std::string key = line.substr(at + 1, keyEnd - at - 1);
        size_t value = keyEnd + 2;
        size_t valueEnd;
        if (line[value] == '"') {
            valueEnd = line.find('"', value + 1);
            entry.fields[key] = line.substr(value + 1, valueEnd - value - 1);
            ++valueEnd;
        } else {
            valueEnd = line.find_first_of(",}", value);
            entry.fields[key] = line.substr(value, valueEnd - value);
        }
        at = line.find('"', valueEnd);
    }
    return entry;
}

} // namespace

SmscLog::SmscLog() {
    std::error_code ignored;
    start_ = std::filesystem::file_size(windowsPath(Smsc::get().log), ignored);
    if (start_ == static_cast<uintmax_t>(-1))
        start_ = 0;
}

std::vector<SmscEntry> SmscLog::since() const {
    std::string log = readFile(std::filesystem::path(windowsPath(Smsc::get().log)), start_);
    std::vector<SmscEntry> entries;
    for (size_t at = 0;;) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            break;
        entries.push_back(smscEntryOf(log.substr(at, end - at)));
        at = end + 1;
    }
    return entries;
}

std::string smscAccount(const std::string& name) {
    return Smsc::get().systemId + "-" + name;
}

void smscControl(const std::string& command, const std::string& account,
                 const std::string& params) {
    const std::string url = Smsc::get().control + "/" + command + "?account=" + account +
                            (params.empty() ? "" : "&" + params);
    EXPECT_EQ(request(L"POST", url, "", "", ""), 200u) << url;
}

size_t deliveriesTaken(const std::vector<SmscEntry>& log, const char* kind) {
    return std::count_if(log.begin(), log.end(), [&](const SmscEntry& e) {
        return e.is("in", "deliver_sm_resp") && e["kind"] == kind && e["outcome"] == "done";
    });
}

std::vector<SmscEntry> ofAccount(const std::vector<SmscEntry>& log, const std::string& account) {
    std::set<std::string> connections;
    for (const SmscEntry& e : log)
        if (e.is("in", "bind_transceiver") && e["system_id"] == account)
            connections.insert(e["conn"]);
    std::vector<SmscEntry> of;
    for (const SmscEntry& e : log)
        if (connections.count(e["conn"]) != 0)
            of.push_back(e);
    return of;
}

std::set<std::string> connectionsOf(const std::vector<SmscEntry>& log) {
    std::set<std::string> connections;
    for (const SmscEntry& e : log)
        connections.insert(e["conn"]);
    return connections;
}

bool closed(const std::vector<SmscEntry>& log, const std::string& connection) {
    return std::any_of(log.begin(), log.end(), [&](const SmscEntry& e) {
        return e["conn"] == connection && e["event"] == "close";
    });
}

std::map<SmscPart, int> partsReceived(const std::vector<SmscEntry>& log) {
    std::map<SmscPart, int> parts;
    for (const SmscEntry& e : log)
        if (e.is("in", "submit_sm"))
            ++parts[{e["destination_addr"], e["udh_part"]}];
    return parts;
}

// "localhost:3128" gives 3128. Text after the last colon that does not start with a number, or an
// empty proxy, makes stoi throw, so call this once ready() holds.
uint16_t Services::proxyPort() const {
    return static_cast<uint16_t>(std::stoi(proxy.substr(proxy.rfind(':') + 1)));
}

// fakesmsc prints each message it receives as one log entry:
//   ... DEBUG: Got message 7: <FROM TO text TEXT>            (GSM text, as UTF-8)
//   ... DEBUG: Got message 8: <FROM TO ucs-2 URL-ENCODED>    (UCS-2, big-endian)
//   ... DEBUG: Got message 9: <FROM TO udh URL-ENCODED-UDH data URL-ENCODED>   (a part)
std::vector<Delivered> received() {
    std::string log = readFile(std::filesystem::path(windowsPath(Services::get().received)));
    std::vector<Delivered> messages;
    // by sender, destination and reference (the parts to several numbers share a reference)
    std::map<std::string, std::map<unsigned, std::string>> parts;
    const std::string mark = "Got message ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        size_t open = log.find(": <", at);
        // A message may contain line breaks, so the entry is taken to run up to the next line that
        // starts with a year, not to the end of its own line.
        size_t next = log.find("\n20", open); // the next entry starts with its date
        if (open == std::string::npos)
            break;
        std::string entry =
            log.substr(open + 3, next == std::string::npos ? std::string::npos : next - open - 3);
        while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r'))
            entry.pop_back();
        if (entry.empty() || entry.back() != '>')
            continue; // still being written
        entry.pop_back();

        std::istringstream in(entry);
        // Braces guarantee evaluation from left to right, so the first word read is the sender and
        // the second the destination. As ordinary function arguments the two calls could run in
        // either order.
        Delivered message{word(in), word(in), {}};
        std::string type = word(in);
        // Takes exactly the one blank after the type. Skipping all white space would lose blanks
        // that belong to the start of the text.
        in.get();
        std::string rest;
        // With NUL as the delimiter, getline does not stop at line breaks and takes the rest of
        // the entry.
        std::getline(in, rest, '\0');
        if (type == "text") {
            message.text = widened(rest);
        } else if (type == "ucs-2") {
            message.text = fromUcs2(urlDecoded(rest));
        } else if (type == "udh") {
            std::istringstream udhIn(rest);
            std::string udh = urlDecoded(word(udhIn));
            word(udhIn); // "data"
            udhIn.get();
            std::string data;
            std::getline(udhIn, data, '\0');
            Part part = partOf(udh);
            auto& pieces =
                parts[message.from + "/" + message.to + "/" + std::to_string(part.reference)];
            // The map is keyed by part number, so parts may arrive in any order and a repeated
            // part replaces its earlier copy instead of counting twice.
            pieces[part.number] = urlDecoded(data);
            // Of three parts, the first two end here. The third falls through and adds the joined
            // message, which thus takes its place in the list where its last part arrived.
            if (pieces.size() < part.count)
                continue;
            // fakesmsc does not say a part's coding. GSM parts come as UTF-8, which holds no
            // NUL byte; UCS-2 parts as UTF-16BE, which holds one for every blank or Latin
            // letter (every UCS-2 text of the tests has some) or is no UTF-8 at all. The
            // parts of one message share their coding.
            bool ucs2 = false;
            // One part that looks like UCS-2 decides for all of them, since a single part may show
            // no sign of it. The bytes 00 48 00 69 hold NULs and so are read as "Hi".
            for (auto& [number, bytes] : pieces)
                ucs2 = ucs2 || bytes.find('\0') != std::string::npos ||
                       (!bytes.empty() && widened(bytes).empty()) ||
                       widened(bytes).find(L'\xFFFD') != std::wstring::npos;
            for (auto& [number, bytes] : pieces)
                message.text += ucs2 ? fromUcs2(bytes) : widened(bytes);
            // Frees the key, so that a later message between the same numbers with the same
            // reference starts afresh.
            pieces.clear();
        } else {
            // An unknown type is kept as readable text rather than skipped, so it shows up in a
            // failing comparison.
            message.text = L"(" + widened(type) + L") " + widened(rest);
        }
        messages.push_back(message);
    }
    return messages;
}

std::vector<Delivered> receivedSince(size_t from) {
    static int count = 0;
    const Services& s = Services::get();
    // Process id and counter make each marker different, for example "marker 1234-1", so one left
    // in the log by an earlier call is not mistaken for this one.
    std::string marker =
        "marker " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
    std::string headers = "X-Kannel-Username: " + s.accountUser +
                          "\r\nX-Kannel-Password: " + s.accountPin +
                          "\r\nX-Kannel-From: " + s.accountUser +
                          "\r\nX-Kannel-To: 40799999999\r\nContent-Type: text/plain\r\n";
    // Anything but 202, including the 0 of a failed exchange, returns one explanatory entry. A
    // test that expects an empty list then fails with that text instead of passing by mistake.
    if (request(L"POST", s.sendsmsUrl, "", headers, marker) != 202)
        return {{"", "", L"(the marker was refused)"}};
    ULONGLONG deadline = GetTickCount64() + 20000;
    while (GetTickCount64() < deadline) {
        std::vector<Delivered> all = received();
        // The result is the half-open range from `from` to the marker: with from 3 and the marker
        // at index 5 it holds messages 3 and 4.
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].text == widened(marker))
                return std::vector<Delivered>(all.begin() + static_cast<ptrdiff_t>(from),
                                              all.begin() + static_cast<ptrdiff_t>(i));
        Sleep(20);
    }
    return {{"", "", L"(the marker never arrived)"}};
}

// Each step runs only if the one before it succeeded, and status keeps its 0 otherwise. The
// request is opened without the secure flag, so this is for http addresses, not https.
DWORD request(const std::wstring& method, const std::string& url, const std::string& proxy,
              const std::string& headers, const std::string& body) {
    std::wstring proxyName = widened(proxy), wideUrl = widened(url), head = widened(headers);
    HINTERNET session = WinHttpOpen(
        L"chain-test",
        proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxyName.c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // A length of -1 with a null pointer asks for pointers into wideUrl instead of copies. They
    // are not NUL-terminated, so the strings below are built with the lengths, and wideUrl must
    // outlive them.
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    DWORD status = 0;
    if (session && WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) {
        std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                            std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        HINTERNET connection = WinHttpConnect(session, host.c_str(), parts.nPort, 0);
        HINTERNET req =
            connection ? WinHttpOpenRequest(connection, method.c_str(), path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                       : nullptr;
        DWORD size = sizeof status;
        if (req &&
            WinHttpSendRequest(req, head.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : head.c_str(),
                               static_cast<DWORD>(-1), const_cast<char*>(body.data()),
                               static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()),
                               0) &&
            WinHttpReceiveResponse(req, nullptr))
            WinHttpQueryHeaders(req, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                WINHTTP_NO_HEADER_INDEX);
        // Handles are closed from the inside out: request, connection, session.
        if (req)
            WinHttpCloseHandle(req);
        if (connection)
            WinHttpCloseHandle(connection);
    }
    if (session)
        WinHttpCloseHandle(session);
    return status;
}

// With the error code, a folder that cannot be opened leaves the map empty instead of throwing.
Logs::Logs() {
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(windowsPath(Services::get().logs), ec))
        start_[entry.path().filename().string()] = entry.file_size(ec);
}

std::map<std::string, std::string> Logs::written() const {
    std::map<std::string, std::string> texts;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(windowsPath(Services::get().logs), ec)) {
        std::string name = entry.path().filename().string();
        // A log that did not exist at the start is read from its beginning. One that had 500 bytes
        // then and has 620 now gives its last 120, and an unchanged one an empty text.
        auto known = start_.find(name);
        texts[name] = readFile(entry.path(), known == start_.end() ? 0 : known->second);
    }
    return texts;
}

LibraryFolder::LibraryFolder(const std::wstring& label, const std::wstring& dll) {
    static int count = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::filesystem::path(temp) /
            (L"chain-" + label + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++count));
    // Windows reuses process ids, so a folder of the same name may be left from an earlier run; it
    // is cleared before use.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    std::filesystem::copy_file(dll, path_ / L"TELVORA.dll");
}

// A destructor must not throw, so errors are ignored. If the DLL is still loaded, Windows refuses
// to delete it and the folder stays behind.
LibraryFolder::~LibraryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Each call replaces the whole file. Binary mode keeps the line ends as given, and the temporary
// stream closes at the end of the statement, so the settings are on disk when this returns.
void LibraryFolder::configure(const std::string& iniText) const {
    std::ofstream(path_ / L"TELVORA.ini", std::ios::binary) << iniText;
}

} // namespace chain
