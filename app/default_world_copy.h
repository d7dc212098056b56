#pragma once
// The user's own world, made from the installed default at the first start.
#include <string>

// Copies the world folder from into a new folder to, which must not exist:
// into a fresh folder beside it first, synced to disk and put in place whole
// by a rename, so that neither an interrupted copy nor a power cut leaves a
// half or empty world where the next start would walk it. Copies left
// behind by an interrupted start are removed.
// False, with the reason in error, where it cannot.
bool CopyDefaultWorld(const std::string& from, const std::string& to, std::string& error);
