// The current user's registry in plain Win32, for the start-at-login rules.
#ifdef _WIN32

#include "login_registry.h"

#include <windows.h>

namespace ovrin::win {
namespace {

// Reinterprets char16_t text as wchar_t, which is also 16-bit UTF-16 on Windows; the pointer is
// valid only as long as s lives.
const wchar_t *wide(const std::u16string &s) { return reinterpret_cast<const wchar_t *>(s.c_str()); }

// Opens an existing key of the current user; never creates one.
class Key
{
public:
    explicit Key(const std::u16string &path)
    {
        // A failed open leaves handle null, which each caller treats as an error; KEY_ALL_ACCESS
        // serves set, remove and get alike.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
            handle = nullptr;
    }
    ~Key()
    {
        if (handle)
            RegCloseKey(handle);
    }
    // Not copyable, so each handle is closed once, by its own Key.
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    HKEY get() const { return handle; }

private:
    HKEY handle = nullptr;
};

class UserRegistry : public Registry
{
public:
    bool set(const std::u16string &key, const std::u16string &name, const RegValue &value) override
    {
        Key k(key);
        return k.get() && RegSetValueExW(k.get(), wide(name), 0, value.type, value.data.data(),
                                         static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
    }

    bool remove(const std::u16string &key, const std::u16string &name) override
    {
        Key k(key);
        if (!k.get())
            return false;
        const LSTATUS status = RegDeleteValueW(k.get(), wide(name));
        // A value that was already missing counts as removed, as the interface requires.
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
    }

    std::optional<std::optional<RegValue>> get(const std::u16string &key, const std::u16string &name) override
    {
        Key k(key);
        if (!k.get())
            return std::nullopt;
        // RRF_NOEXPAND keeps expandable strings as stored, so the compared data is the raw text.
        const DWORD flags = RRF_RT_ANY | RRF_NOEXPAND;
        DWORD type = 0;
        DWORD size = 0;
        // This first call passes no buffer and only asks for the size; the second call fills a
        // buffer of that size.
        LSTATUS status = RegGetValueW(k.get(), nullptr, wide(name), flags, &type, nullptr, &size);
        if (status == ERROR_FILE_NOT_FOUND)
            return std::optional<RegValue>();
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        RegValue value{type, std::vector<unsigned char>(size)};
        status = RegGetValueW(k.get(), nullptr, wide(name), flags, &type, value.data.data(), &size);
        // The value may vanish between the two calls, which gives not-found the second time.
        if (status == ERROR_FILE_NOT_FOUND)
            return std::optional<RegValue>();
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        value.type = type;
        // The second call reports the bytes it actually wrote, which can be fewer than the first
        // call sized.
        value.data.resize(size);
        return std::optional<RegValue>(std::move(value));
    }
};

} // namespace

Registry &userRegistry()
{
    static UserRegistry registry;
    return registry;
}

} // namespace ovrin::win

#endif
