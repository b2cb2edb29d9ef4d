#pragma once

// The start-at-login registration under HKEY_CURRENT_USER: a "Run" string
// holding the program's path and a "StartupApproved" byte record. Plain C++
// over a small registry interface, so the rules run against the real registry
// on Windows and against an in-memory one in tests.
#include <optional>
#include <string>
#include <vector>

namespace ovrin::win {

inline constexpr const char16_t *runKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char16_t *approvedKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The value types the rules tell apart (the numbers are the registry's own).
enum class RegType : unsigned long { sz = 1, expandSz = 2, binary = 3, dword = 4, link = 6, multiSz = 7 };

struct RegValue
{
    unsigned long type = 0;
    std::vector<unsigned char> data;
    bool operator==(const RegValue &) const = default;
};

// What the rules need of the registry. Keys are opened, never created, so a
// missing key is an error.
class Registry
{
public:
    virtual ~Registry() = default;
    virtual bool set(const std::u16string &key, const std::u16string &name, const RegValue &value) = 0;
    // True when the value is gone afterwards (also when it never existed).
    virtual bool remove(const std::u16string &key, const std::u16string &name) = 0;
    // The value; none inside when it does not exist; an empty outer optional on error.
    virtual std::optional<std::optional<RegValue>> get(const std::u16string &key, const std::u16string &name) = 0;
};

// The Run value: the path as UTF-16LE with its terminating zero.
RegValue runValue(const std::u16string &program);
// The approval record that marks the entry enabled: 2, then eleven zero bytes.
RegValue approvedValue();

// Whether the stored values register `program`: the Run value is a string
// equal to the path exactly, and the approval record is absent, not binary,
// empty, or has the lowest bit of its first byte clear.
bool registered(const std::optional<RegValue> &run, const std::optional<RegValue> &approved,
                const std::u16string &program);

// Writes the Run value, then the approval record. When the second write fails
// the Run value is removed again (best effort), so a failed enable never leaves
// the program starting at login.
bool enableLogin(Registry &registry, const std::u16string &name, const std::u16string &program);
// Deletes both values where they exist.
bool disableLogin(Registry &registry, const std::u16string &name);
// None when either value cannot be read.
std::optional<bool> queryLogin(Registry &registry, const std::u16string &name, const std::u16string &program);

#ifdef _WIN32
// The current user's registry.
Registry &userRegistry();
#endif

} // namespace ovrin::win
