#pragma once
// Salted password hashes (PBKDF2-HMAC-SHA256): only the salt, the hash and the iteration count
// are ever stored.
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

/// Default iteration count. NOTE: the game's passwords are 12 characters drawn at random from 62
/// (about 71 bits), not words a person chose, so a moderate count already puts them out of reach;
/// each account stores its own count, so raising it later keeps old accounts readable.
inline constexpr int kDefaultPasswordIterations = 10000;

/// An account for `userId` with a fresh random salt and the hash of `password`.
Account MakeAccount(const std::string& userId, const std::string& password, int iterations);
/// True when `password` hashes to the account's stored hash (compared in constant time).
bool CheckPassword(const Account& account, const std::string& password);

}  // namespace server
