/*
 * Builds and compares the keys that decide whether two transactions may share a bind. bindingKey
 * copies the plain parts and puts the PIN and the proxy's password through digestOf, which hashes
 * them with a salt drawn once per process; sameBinding then compares part by part. When the
 * system's cryptography fails, a digest stays empty, and a key with an empty digest does not match
 * even itself.
 */
#include "telvora/gateways/binding_key.h"
#include "win/text.h"

#include <windows.h>
#include <bcrypt.h>

namespace telvora {
namespace {

using Salt = std::array<std::uint8_t, 16>;

std::optional<Salt> newSalt() {
    Salt salt{};
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, salt.data(), static_cast<ULONG>(salt.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return std::nullopt;
    return salt;
}

// The system's SHA-256 of the salt and then the secret.
SecretDigest sha256(const Salt& salt, std::string_view secret) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return std::nullopt;
    SecretDigest digest;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::array<std::uint8_t, 32> made{};
    auto* text = reinterpret_cast<PUCHAR>(const_cast<char*>(secret.data()));
    // The digest is set only when all four steps succeed; after a failure at one of them it stays
    // empty, and the handles are still released below.
    if (BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0)) &&
        BCRYPT_SUCCESS(BCryptHashData(hash, const_cast<PUCHAR>(salt.data()),
                                      static_cast<ULONG>(salt.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptHashData(hash, text, static_cast<ULONG>(secret.size()), 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, made.data(), static_cast<ULONG>(made.size()), 0)))
        digest = made;
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return digest;
}

bool sameAddress(const StreamAddress& a, const StreamAddress& b) {
    return a.host == b.host && a.port == b.port && a.tls == b.tls;
}

// Plain == is true for two empty optionals, so two failed digests would pass as equal secrets
// without the checks for a value.
bool sameSecret(const SecretDigest& a, const SecretDigest& b) {
    return a && b && *a == *b;
}

} // namespace

SecretDigest digestOf(std::string_view secret) {
    // Drawn on the first call and kept, since a new salt per call would give equal secrets
    // different digests. If this one draw fails, every later digest is empty too.
    static const std::optional<Salt> salt = newSalt();
    if (!salt)
        return std::nullopt;
    return sha256(*salt, secret);
}

std::wstring BindingKey::shown() const {
    return win::utf16FromUtf8((address.tls ? "smpps://" : "smpp://") + address.host + ":" +
                              std::to_string(address.port) + " as " + systemId);
}

BindingKey bindingKey(const StreamAddress& address, const std::vector<std::string>& cas,
                      const smpp::Login& login, const Proxy& proxy) {
    return {.address = address,
            .cas = cas,
            .systemId = login.systemId,
            .systemType = login.systemType,
            .pin = digestOf(login.password),
            .proxyUsed = proxy.used,
            .proxyHost = proxy.host,
            .proxyPort = proxy.port,
            .proxyAuthorized = proxy.authorized,
            .proxyUser = proxy.user,
            .proxyPassword = digestOf(proxy.password)};
}

// Strings and lists are compared exactly: the same CAs in another order, or a host in other letter
// case, make a different key.
bool sameBinding(const BindingKey& a, const BindingKey& b) {
    return sameAddress(a.address, b.address) && a.cas == b.cas && a.systemId == b.systemId &&
           a.systemType == b.systemType && sameSecret(a.pin, b.pin) && a.proxyUsed == b.proxyUsed &&
           a.proxyHost == b.proxyHost && a.proxyPort == b.proxyPort &&
           a.proxyAuthorized == b.proxyAuthorized && a.proxyUser == b.proxyUser &&
           sameSecret(a.proxyPassword, b.proxyPassword);
}

} // namespace telvora
