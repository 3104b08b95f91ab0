#pragma once
// The requirements database as a JSON document, for the compat library's own
// readers only: the loader and the maker's check parse and read it through the
// same two steps, so the check can never accept what the product refuses.

#include "compat/CompatibilityDatabase.h"

#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

namespace HVX {
namespace Compat {

// The loader's parse: comments allowed, nothing after the document, a nesting
// and size limit. False with a one-line `error` when the bytes are not a JSON
// document it accepts.
bool ParseDatabaseDocument(std::string_view bytes, Json::Value& root, std::string& error);

// Reads the eight lists and the Serial from a parsed document. Never stops early: every value
// the loader refuses is appended to `problems` in document order, the first one
// being the one the loader reports, and reading goes on with the next member.
// Each list then holds one record per element of its array, in order, a refused
// value or element reading as the record's default; the lists are the
// database only when no problem was found.
CompatibilityDatabase ReadDatabaseDocument(const Json::Value& root, std::vector<DatabaseLoadProblem>& problems);

}  // namespace Compat
}  // namespace HVX
