// The permissions a user can be given, as the permissions editor lists them: seven groups under
// their headings, the reports' rows in five sub-groups, each row the exact name the permission
// checks test and, for some, a short description.
#pragma once

#include <span>

namespace vantro {

struct PermissionEntry {
    enum class Kind { group, subGroup, row };
    Kind kind;
    const char *text;                  // a heading, or a permission's name
    const char *description = nullptr; // rows only; none for most
};

// In screen order: each heading, then its rows.
std::span<const PermissionEntry> permissionEntries();

} // namespace vantro
