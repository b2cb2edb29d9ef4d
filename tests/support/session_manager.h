/*
 * Runs an XSMP session manager for tests on a thread of its own. start() sets quiet error
 * handlers, hands newClient to libSM, listens on local transports only, keeps their network ids as
 * the address, opens a wake pipe and starts run(). run() polls the pipe, the listeners and every
 * accepted ICE connection. Bytes that command() writes to the pipe steer it: 'l' asks for saves
 * and 'q' ends the loop. The callbacks that newClient installs run on that thread, keep the
 * connection list and raise the atomic counters that the test thread reads.
 */
#pragma once

// A session manager of the X11 session protocol (XSMP) for tests: programs
// started with `address()` as SESSION_MANAGER register with it, and
// `logout()` asks them to save as a desktop's logout does. It listens on a
// local socket only and runs its own thread; libICE and libSM speak the
// protocol.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <QString>

#include <atomic>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

// libICE's own switch for a transport it should not listen on; the manager
// keeps to the local socket.
extern "C" int _IceTransNoListen(const char *protocol);

namespace ovrin::test {

class SessionManager
{
public:
    ~SessionManager()
    {
        // Without a running thread there is nothing to stop.
        if (!thread.joinable())
            return;
        // 'q' makes run() leave its loop and close every ICE connection it holds, so the listeners
        // are freed only once the thread no longer polls them.
        command('q');
        thread.join();
        IceFreeListenObjs(listenCount, listeners);
        ::close(wake[0]);
        ::close(wake[1]);
    }

    // Empty when it listens, else why not.
    QString start()
    {
        // The default handlers end the process at the first broken connection.
        IceSetIOErrorHandler([](IceConn) {});
        SmsSetErrorHandler([](SmsConn, Bool, int, unsigned long, int, int, SmPointer) {});
        char error[256] = {};
        // libSM calls newClient for each new SM connection, with this manager as its data. On
        // failure it writes its message into error, at most 256 bytes.
        if (!SmsInitialize("Ovrin tests", "1.0", newClient, this, allowLocal, sizeof error, error))
            return QString::fromLocal8Bit(error);
        // This must come before IceListenForConnections, which would otherwise open TCP listeners
        // as well.
        _IceTransNoListen("tcp");
        if (!IceListenForConnections(&listenCount, &listeners, sizeof error, error))
            return QString::fromLocal8Bit(error);
        std::vector<IceListenObj> local;
        for (int i = 0; i < listenCount; ++i) {
            // Clients without ICE authentication data are let in.
            IceSetHostBasedAuthProc(listeners[i], allowLocal);
            // Only listeners whose connection string starts with "local/" go into the address. The
            // others are still polled in run().
            if (QString::fromLocal8Bit(IceGetListenConnectionString(listeners[i])).startsWith("local/"))
                local.push_back(listeners[i]);
        }
        if (local.empty())
            return QStringLiteral("no local socket");
        // The local listeners' ids are joined into one malloc'd string, which is freed once it is
        // copied.
        char *ids = IceComposeNetworkIdList(int(local.size()), local.data());
        networkIds = QString::fromLocal8Bit(ids);
        std::free(ids);
        // Any thread writes to wake[1] through command(); run() polls wake[0].
        if (::pipe(wake) != 0)
            return QStringLiteral("no pipe");
        // From here on only this thread touches conns.
        thread = std::thread([this] { run(); });
        return {};
    }

    // What SESSION_MANAGER holds for the programs.
    const QString &address() const { return networkIds; }
    // Atomic counters that the server thread raises while the test thread reads them as it waits.
    int registered() const { return clients; }
    int saved() const { return savesDone; }
    // Every registered program is asked to save its data and its state and
    // told that the session ends (shutdown, interaction allowed), as at a
    // logout.
    void logout() { command('l'); }

private:
    // The result is ignored. Before start() the write end is -1 and the byte is lost.
    void command(char c) { [[maybe_unused]] const ssize_t n = ::write(wake[1], &c, 1); }

    // Host-based authentication for libSM and for each ICE listener: any host is allowed.
    static Bool allowLocal(char *) { return True; }

    // Runs on the server thread when a client opens an SM connection. The all-ones mask marks
    // every callback in cb as supplied, and each callback gets this manager as its data.
    static Status newClient(SmsConn, SmPointer data, unsigned long *mask, SmsCallbacks *cb, char **)
    {
        auto *self = static_cast<SessionManager *>(data);
        *mask = ~0ul;
        cb->register_client = {[](SmsConn c, SmPointer d, char *) -> Status {
                                   // A fresh id is made even if the client offered an earlier one,
                                   // and it is freed once the reply is sent.
                                   char *id = SmsGenerateClientID(c);
                                   SmsRegisterClientReply(c, id);
                                   std::free(id);
                                   auto *s = static_cast<SessionManager *>(d);
                                   s->conns.push_back(c);
                                   ++s->clients;
                                   return 1;
                               },
                               self};
        // Any request to interact is granted at once.
        cb->interact_request = {[](SmsConn c, SmPointer, int) { SmsInteract(c); }, self};
        cb->interact_done = {[](SmsConn, SmPointer, Bool) {}, self};
        // A client's own request to save is ignored.
        cb->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}, self};
        // Phase 2 is granted at once, since no other client is waited on.
        cb->save_yourself_phase2_request = {[](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); }, self};
        // Only saves that succeed count toward saved().
        cb->save_yourself_done = {[](SmsConn, SmPointer d, Bool success) {
                                      if (success)
                                          ++static_cast<SessionManager *>(d)->savesDone;
                                  },
                                  self};
        // Takes the connection out of conns so that a later logout skips it, then frees the
        // reasons handed over and releases the SmsConn.
        cb->close_connection = {[](SmsConn c, SmPointer d, int count, char **reasons) {
                                    auto *s = static_cast<SessionManager *>(d);
                                    std::erase(s->conns, c);
                                    SmFreeReasons(count, reasons);
                                    SmsCleanUp(c);
                                },
                                self};
        // No properties are kept. The callback frees the array and each property it receives.
        cb->set_properties = {[](SmsConn, SmPointer, int count, SmProp **props) {
                                  for (int i = 0; i < count; ++i)
                                      SmFreeProperty(props[i]);
                                  std::free(props);
                              },
                              self};
        cb->delete_properties = {[](SmsConn, SmPointer, int count, char **names) {
                                     for (int i = 0; i < count; ++i)
                                         std::free(names[i]);
                                     std::free(names);
                                 },
                                 self};
        // Answers with no properties.
        cb->get_properties = {[](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); }, self};
        return 1;
    }

    // Each turn rebuilds fds: index 0 is the pipe, then listenCount listeners, then one entry per
    // ICE connection in the order of ice.
    void run()
    {
        std::vector<IceConn> ice;
        for (;;) {
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
            for (int i = 0; i < listenCount; ++i)
                fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
            for (IceConn c : ice)
                fds.push_back({IceConnectionNumber(c), POLLIN, 0});
            // A one-second timeout or an interrupted poll just starts a new turn.
            if (::poll(fds.data(), fds.size(), 1000) <= 0)
                continue;
            if (fds[0].revents) {
                char c = 0;
                if (::read(wake[0], &c, 1) == 1 && c == 'q')
                    break;
                // Each registered client gets SaveYourself with SmSaveBoth, shutdown True, any
                // interaction style and fast False.
                if (c == 'l')
                    for (SmsConn conn : conns)
                        SmsSaveYourself(conn, SmSaveBoth, True, SmInteractStyleAny, False);
            }
            for (int i = 0; i < listenCount; ++i)
                if (fds[1 + i].revents) {
                    IceAcceptStatus status;
                    if (IceConn c = IceAcceptConnection(listeners[i], &status))
                        ice.push_back(c);
                }
            // Broken connections are gathered first and removed afterwards, so ice does not change
            // while it is indexed.
            std::vector<IceConn> closed;
            for (size_t i = 0; i < ice.size(); ++i)
                if (fds[1 + listenCount + i].revents &&
                    IceProcessMessages(ice[i], nullptr, nullptr) != IceProcessMessagesSuccess)
                    closed.push_back(ice[i]);
            for (IceConn c : closed) {
                std::erase(ice, c);
                // Closes at once, without asking the peer through the ICE shutdown negotiation.
                IceSetShutdownNegotiation(c, False);
                IceCloseConnection(c);
            }
        }
        for (IceConn c : ice) {
            IceSetShutdownNegotiation(c, False);
            IceCloseConnection(c);
        }
    }

    int listenCount = 0;
    IceListenObj *listeners = nullptr;
    QString networkIds;
    // The wake pipe; both ends are -1 until start() opens it.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::vector<SmsConn> conns; // the thread's own
    std::atomic<int> clients{0};
    std::atomic<int> savesDone{0};
};

} // namespace ovrin::test
