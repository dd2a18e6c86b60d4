#pragma once
// Salted password hashes (PBKDF2-HMAC-SHA256): only the salt, the hash and the iteration count
// are ever stored.
#include <string>
#include <vector>

#include "server/storage.h"

namespace server {

/// Iteration count of new accounts by default: one, a salted HMAC-SHA256 of the password.
/// NOTE: the game's passwords are 12 characters drawn at random from 62 (about 71 bits), not
/// words a person chose: nobody can search that space, stretched or not (as with API tokens, a
/// salted keyed hash is the standard way to store such secrets). A client that sends a weak
/// password of its own choosing gets it stored weakly; an operator who wants stretching sets
/// `--password-iterations`. Each account keeps its own count, so accounts made with another
/// count are checked as they were stored.
inline constexpr int kDefaultPasswordIterations = 1;
/// The count accounts were made with before it became a setting (accounts of then keep it).
inline constexpr int kFormerPasswordIterations = 10000;

/// An account for `userId` with a fresh random salt and the hash of `password`.
Account MakeAccount(const std::string& userId, const std::string& password, int iterations);
/// True when `password` hashes to the account's stored hash (compared in constant time).
bool CheckPassword(const Account& account, const std::string& password);

}  // namespace server
