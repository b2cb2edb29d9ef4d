// The start-at-login registration against wine's registry: what lands in the
// two keys, and that a failed enable leaves nothing that starts the program.
#include "platform/win/login_registry.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace ovrin::win;

// Shared by both tests; main returns 1 when any check failed.
int passed = 0;
int failed = 0;

// Counts the result; only a failure is printed, by its description.
void expect(bool ok, const char *what)
{
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAILED: %s\n", what);
}

// One value name, used in both the Run and the StartupApproved key. The program path contains a
// space.
const std::u16string name = u"OvrinTest";
const std::u16string program = u"C:\\Program Files\\Ovrin\\Ovrin.exe";

// Reinterprets char16_t text as wchar_t, which works because wchar_t is 16 bits on Windows.
const wchar_t *wide(const std::u16string &s) { return reinterpret_cast<const wchar_t *>(s.c_str()); }

// Creates the key under HKEY_CURRENT_USER, or opens it if it exists, and closes it at once, so the
// keys are there before enableLogin writes.
void createKey(const std::u16string &path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, wide(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS)
        RegCloseKey(key);
}

// The raw value as the registry holds it, or type 0 when absent.
RegValue raw(const std::u16string &key, const std::u16string &value)
{
    // The first call passes no buffer and only learns the type and size; the second fills the
    // buffer, which is then resized to the size that call reports. RRF_NOEXPAND returns expandable
    // strings as stored. An absent value returns {}, whose type is 0.
    DWORD type = 0;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, wide(key), wide(value), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return {};
    RegValue v{type, std::vector<unsigned char>(size)};
    RegGetValueW(HKEY_CURRENT_USER, wide(key), wide(value), RRF_RT_ANY | RRF_NOEXPAND, &type, v.data.data(), &size);
    v.data.resize(size);
    return v;
}

void EnableWritesBothValuesAndDisableRemovesThem()
{
    createKey(runKey);
    createKey(approvedKey);
    Registry &reg = userRegistry();
    expect(enableLogin(reg, name, program), "enable succeeds");
    const RegValue run = raw(runKey, name);
    expect(run.type == REG_SZ, "Run is REG_SZ");
    // Compared against runValue's bytes, so the stored REG_SZ must include its terminating zero.
    expect(run.data == runValue(program).data, "Run holds the path with its terminating zero");
    const RegValue approved = raw(approvedKey, name);
    expect(approved.type == REG_BINARY && approved.data == std::vector<unsigned char>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
           "StartupApproved holds 2 and eleven zeros");
    // queryLogin yields true or false when it can read, and no value when it cannot, as the second
    // test expects.
    expect(queryLogin(reg, name, program) == std::optional<bool>(true), "query reads on");

    // The user switched it off in the system's start-up list.
    const unsigned char off[12] = {3};
    // A first byte of 3 followed by eleven zeros; queryLogin must read an odd first byte as off.
    RegSetKeyValueW(HKEY_CURRENT_USER, wide(approvedKey), wide(name), REG_BINARY, off, sizeof off);
    expect(queryLogin(reg, name, program) == std::optional<bool>(false), "odd first byte reads off");

    expect(disableLogin(reg, name), "disable succeeds");
    expect(raw(runKey, name).type == 0 && raw(approvedKey, name).type == 0, "both values gone");
    // A second disable, with nothing left to delete, must still report success.
    expect(disableLogin(reg, name), "disable with nothing there succeeds");
    expect(queryLogin(reg, name, program) == std::optional<bool>(false), "query reads off");
}

void AFailedEnableLeavesNoRunValue()
{
    // Runs after the first test, which created both keys. Deleting StartupApproved makes
    // enableLogin's second write fail, and the Run value it already wrote must then be deleted
    // again.
    RegDeleteKeyW(HKEY_CURRENT_USER, wide(approvedKey));
    Registry &reg = userRegistry();
    expect(!enableLogin(reg, name, program), "enable fails without the StartupApproved key");
    expect(raw(runKey, name).type == 0, "the Run value is removed again");
    expect(!queryLogin(reg, name, program).has_value(), "query fails without the key");
    expect(!disableLogin(reg, name), "disable fails without the key");
}

} // namespace

int main()
{
    EnableWritesBothValuesAndDisableRemovesThem();
    AFailedEnableLeavesNoRunValue();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
