/*
 * Stores and reads secrets as generic Windows credentials. The four credential functions are
 * resolved from advapi32 once, at run time, and then cached. credWrite writes the bytes, or
 * deletes the credential when they are empty; credRead copies the blob into a string and frees the
 * system's copy. If any of the four functions fails to resolve, both calls do nothing.
 */
#ifdef _WIN32

#include "credentials.h"

#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <vector>

namespace ovrin::win {

namespace {

using CredWriteFn = BOOL(WINAPI *)(PCREDENTIALW, DWORD);
using CredDeleteFn = BOOL(WINAPI *)(LPCWSTR, DWORD, DWORD);
using CredReadFn = BOOL(WINAPI *)(LPCWSTR, DWORD, DWORD, PCREDENTIALW *);
using CredFreeFn = VOID(WINAPI *)(PVOID);

struct Api
{
    CredWriteFn write = nullptr;
    CredDeleteFn remove = nullptr;
    CredReadFn read = nullptr;
    CredFreeFn free = nullptr;
    // All four must be present; a partial load counts as unavailable.
    bool ok() const { return write && remove && read && free; }
};

// Looked up by name on first use, so nothing binds to advapi32 until a secret is needed.
const Api &api()
{
    // A function-local static, so the lookup runs once, on the first call, under C++ thread-safe
    // static initialisation.
    static const Api a = [] {
        Api r;
        HMODULE lib = LoadLibraryW(L"advapi32.dll");
        if (!lib)
            return r;
        r.write = reinterpret_cast<CredWriteFn>(reinterpret_cast<void *>(GetProcAddress(lib, "CredWriteW")));
        r.remove = reinterpret_cast<CredDeleteFn>(reinterpret_cast<void *>(GetProcAddress(lib, "CredDeleteW")));
        r.read = reinterpret_cast<CredReadFn>(reinterpret_cast<void *>(GetProcAddress(lib, "CredReadW")));
        r.free = reinterpret_cast<CredFreeFn>(reinterpret_cast<void *>(GetProcAddress(lib, "CredFree")));
        return r;
    }();
    return a;
}

} // namespace

void credWrite(const std::wstring &target, const std::string &utf8)
{
    const Api &a = api();
    if (!a.ok())
        return;
    // Copies into a mutable, zero-terminated buffer because CREDENTIALW takes a non-const
    // TargetName.
    std::vector<wchar_t> name(target.begin(), target.end());
    name.push_back(L'\0');
    if (utf8.empty()) {
        // Deleting a credential that does not exist is no error.
        a.remove(name.data(), CRED_TYPE_GENERIC, 0);
        return;
    }
    std::vector<BYTE> blob(utf8.begin(), utf8.end());
    // A writable array for the same reason: UserName is a non-const pointer.
    wchar_t user[] = L"Ovrin";
    CREDENTIALW cred;
    std::memset(&cred, 0, sizeof cred);
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = name.data();
    cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
    cred.CredentialBlob = blob.data();
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    cred.UserName = user;
    a.write(&cred, 0);
    // Wipes this copy of the secret bytes after the write; the caller's string is left as it was.
    SecureZeroMemory(blob.data(), blob.size());
}

std::optional<std::string> credRead(const std::wstring &target)
{
    const Api &a = api();
    if (!a.ok())
        return std::nullopt;
    std::vector<wchar_t> name(target.begin(), target.end());
    name.push_back(L'\0');
    PCREDENTIALW cred = nullptr;
    if (!a.read(name.data(), CRED_TYPE_GENERIC, 0, &cred) || !cred)
        return std::nullopt;
    std::string out;
    // An empty stored blob gives an empty string, not nullopt.
    if (cred->CredentialBlob && cred->CredentialBlobSize)
        out.assign(reinterpret_cast<const char *>(cred->CredentialBlob), cred->CredentialBlobSize);
    a.free(cred);
    return out;
}

} // namespace ovrin::win

#endif
