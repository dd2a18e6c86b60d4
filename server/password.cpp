/*
 * Turns a password into a salted hash and checks later attempts by deriving again with the
 * account's own salt and iteration count. A failed random or derivation step leaves the hash
 * empty, and CheckPassword refuses such an account.
 */
#include "server/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace server {
namespace {

std::vector<unsigned char> Derive(const std::string& password, const std::vector<unsigned char>& salt,
                                  int iterations) {
    std::vector<unsigned char> out(32);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1)
        out.clear();
    return out;
}

}  // namespace

Account MakeAccount(const std::string& userId, const std::string& password, int iterations) {
    Account a;
    a.userId = userId;
    a.salt.resize(16);
    if (RAND_bytes(a.salt.data(), static_cast<int>(a.salt.size())) != 1) a.salt.clear();
    a.iterations = iterations;
    if (!a.salt.empty()) a.hash = Derive(password, a.salt, iterations);
    return a;
}

bool CheckPassword(const Account& account, const std::string& password) {
    if (account.hash.empty() || account.salt.empty() || account.iterations <= 0) return false;
    std::vector<unsigned char> h = Derive(password, account.salt, account.iterations);
    // The sizes are compared first: a failed derivation gives an empty vector, which must neither
    // match nor let the comparison read past its end.
    return h.size() == account.hash.size() && CRYPTO_memcmp(h.data(), account.hash.data(), h.size()) == 0;
}

}  // namespace server
