/*
 * Builds and interprets the two start-at-login registry values and applies them through the
 * Registry interface. enableLogin writes Run and then the approval record, disableLogin removes
 * both, and queryLogin reads both and judges them with registered.
 */
#include "login_registry.h"

namespace ovrin::win {

RegValue runValue(const std::u16string &program)
{
    // Each UTF-16 unit goes out low byte first, and two zero bytes end the string: u"ab" becomes
    // 0x61 0x00 0x62 0x00 0x00 0x00.
    RegValue v{static_cast<unsigned long>(RegType::sz), {}};
    for (char16_t c : program) {
        v.data.push_back(static_cast<unsigned char>(c & 0xFF));
        v.data.push_back(static_cast<unsigned char>(c >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    return v;
}

RegValue approvedValue()
{
    RegValue v{static_cast<unsigned long>(RegType::binary), std::vector<unsigned char>(12, 0)};
    v.data[0] = 2;
    return v;
}

namespace {

bool isString(unsigned long type)
{
    return type == static_cast<unsigned long>(RegType::sz) || type == static_cast<unsigned long>(RegType::expandSz) ||
           type == static_cast<unsigned long>(RegType::link);
}

// The UTF-16 text of string data, up to its first terminating zero.
std::u16string text(const std::vector<unsigned char> &data)
{
    std::u16string out;
    // An odd trailing byte is ignored; the i + 1 < size test keeps every read inside the buffer.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0)
            break;
        out.push_back(c);
    }
    return out;
}

} // namespace

bool registered(const std::optional<RegValue> &run, const std::optional<RegValue> &approved,
                const std::u16string &program)
{
    if (!run || !isString(run->type) || text(run->data) != program)
        return false;
    if (!approved || approved->type != static_cast<unsigned long>(RegType::binary) || approved->data.empty())
        return true;
    // A set lowest bit in the first byte marks the entry disabled; approvedValue's 2 has that bit
    // clear.
    return (approved->data[0] & 1) == 0;
}

bool enableLogin(Registry &registry, const std::u16string &name, const std::u16string &program)
{
    if (!registry.set(runKey, name, runValue(program)))
        return false;
    if (registry.set(approvedKey, name, approvedValue()))
        return true;
    // Rolls back the Run value; its result is ignored because false is returned either way.
    registry.remove(runKey, name);
    return false;
}

bool disableLogin(Registry &registry, const std::u16string &name)
{
    // Both removals run even when the first fails, so each value is tried.
    const bool run = registry.remove(runKey, name);
    const bool approved = registry.remove(approvedKey, name);
    return run && approved;
}

std::optional<bool> queryLogin(Registry &registry, const std::u16string &name, const std::u16string &program)
{
    const auto run = registry.get(runKey, name);
    const auto approved = registry.get(approvedKey, name);
    // A failed read of either value gives none, while a missing value (an empty inner optional) is
    // still judged.
    if (!run || !approved)
        return std::nullopt;
    return registered(*run, *approved, program);
}

} // namespace ovrin::win
