/*
 * Saves each variable's prior state before changing it and restores all saved states when the
 * object is destroyed. Names are kept as raw pointers, so each must outlive this object.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

namespace ovrin::test {

// Sets or clears environment variables for one scope and puts the old values back.
class ScopedEnv
{
public:
    ScopedEnv() = default;
    ScopedEnv(const char *name, const QByteArray &value) { set(name, value); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;
    ~ScopedEnv()
    {
        // Newest first, so a name changed twice ends on the value it had before the first change.
        for (auto it = saved.crbegin(); it != saved.crend(); ++it) {
            if (it->second.first)
                qputenv(it->first, it->second.second);
            else
                qunsetenv(it->first);
        }
    }
    ScopedEnv &set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
        return *this;
    }
    ScopedEnv &unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
        return *this;
    }

private:
    void remember(const char *name)
    {
        // Keeps whether the variable was set, so one that was absent is unset again rather than
        // left empty.
        saved.append({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
    }
    QList<std::pair<const char *, std::pair<bool, QByteArray>>> saved;
};

} // namespace ovrin::test
