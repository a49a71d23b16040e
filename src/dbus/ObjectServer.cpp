#include "dbus/ObjectServer.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "common/UniqueFd.hpp"
#include "common/WorkerPool.hpp"

namespace dlp::dbus {

namespace {

// Runs a handler and sends its reply (none when the caller asked for none).
void Answer(DBusConnection* c, const Message& call,
            const std::function<Message(const Message&)>& handler) {
    Message reply;
    try {
        reply = handler(call);
    } catch (const std::exception& e) {
        // The handler's exception becomes a D-Bus error reply, so the caller hears of the failure
        // instead of waiting for its timeout.
        reply = Message::ErrorReply(call, DBUS_ERROR_FAILED, e.what());
    }
    // An empty Message from the handler also means that nothing is sent.
    if (reply && !dbus_message_get_no_reply(call.get()))
        dbus_connection_send(c, reply.get(), nullptr);
}

}  // namespace

struct ObjectServer::Impl {
    // What libdbus's user data points at for one path.
    struct Object {
        Impl* server;
        std::vector<Method> methods;
    };

    DBusConnection* conn = nullptr;
    UniqueFd wakeFd;  // declared before the pools, so that it outlives their workers
    WorkerPool calls{kCallWorkers, kCallQueue};
    WorkerPool checks{kCallWorkers, kCallQueue};
    std::atomic<bool> stop{false};
    // Holds the id of no thread until Run stores one, so wake-ups before then are written to the
    // eventfd.
    std::atomic<std::thread::id> loopThread;  // the thread in Run
    // Guards watches, which libdbus may change from a worker that is sending while the loop reads
    // it.
    std::mutex mu;
    std::vector<DBusWatch*> watches;
    // path -> its methods; kept alive for libdbus's user-data pointers
    std::map<std::string, std::unique_ptr<Object>> objects;

    // Makes the loop look at the connection again. The loop's own thread needs no
    // wake-up: it dispatches, and rebuilds its watch set, before every poll.
    void wake() const {
        // Relaxed is enough: the only match that matters is a thread seeing the id it stored
        // itself.
        if (loopThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
        uint64_t one = 1;
        // The result can be ignored: the descriptor does not block, and a write refused because
        // the counter is full means a wake-up is already pending.
        [[maybe_unused]] ssize_t n = ::write(wakeFd.get(), &one, sizeof one);
    }

    static dbus_bool_t addWatch(DBusWatch* w, void* data) {
        auto* self = static_cast<Impl*>(data);
        {
            std::lock_guard lk(self->mu);
            self->watches.push_back(w);
        }
        self->wake();
        return TRUE;
    }
    static void removeWatch(DBusWatch* w, void* data) {
        auto* self = static_cast<Impl*>(data);
        {
            std::lock_guard lk(self->mu);
            std::erase(self->watches, w);
        }
        self->wake();
    }
    static void toggleWatch(DBusWatch*, void* data) { static_cast<Impl*>(data)->wake(); }
    static void wakeMain(void* data) { static_cast<Impl*>(data)->wake(); }
    static void dispatchStatus(DBusConnection*, DBusDispatchStatus, void* data) {
        static_cast<Impl*>(data)->wake();
    }

    static DBusHandlerResult onMessage(DBusConnection* c, DBusMessage* raw, void* data) {
        auto* object = static_cast<Object*>(data);
        const auto& methods = object->methods;
        if (dbus_message_get_type(raw) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        Message call(dbus_message_ref(raw));
        std::string iface = call.Interface(), member = call.Member();
        auto it = std::find_if(methods.begin(), methods.end(), [&](const Method& m) {
            return m.member == member && (iface.empty() || m.interface == iface);
        });
        if (it == methods.end()) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        if (call.Signature() != it->inSignature) {
            Message err = Message::ErrorReply(call, kErrorInvalidArgs, kInvalidArgsText);
            dbus_connection_send(c, err.get(), nullptr);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (it->lane == Lane::Loop) {
            Answer(c, call, it->handler);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        WorkerPool& pool =
            it->lane == Lane::Checks ? object->server->checks : object->server->calls;
        dbus_connection_ref(c);
        auto task = [c, call, handler = it->handler] {
            Answer(c, call, handler);
            dbus_connection_unref(c);
        };
        if (!pool.TrySubmit(std::move(task))) {
            dbus_connection_unref(c);
            Message busy = Message::ErrorReply(call, kErrorLimitsExceeded, kBusyText);
            dbus_connection_send(c, busy.get(), nullptr);
        }
        return DBUS_HANDLER_RESULT_HANDLED;
    }
};

ObjectServer::ObjectServer(Connection& conn) : conn_(conn), impl_(std::make_unique<Impl>()) {
    impl_->conn = conn.get();
    // Made before the callbacks are installed, since libdbus calls addWatch at once for watches it
    // already has and that writes to this descriptor. Non-blocking keeps both wake and the loop's
    // read from stalling.
    impl_->wakeFd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    dbus_connection_set_watch_functions(conn.get(), &Impl::addWatch, &Impl::removeWatch,
                                        &Impl::toggleWatch, impl_.get(), nullptr);
    dbus_connection_set_wakeup_main_function(conn.get(), &Impl::wakeMain, impl_.get(), nullptr);
    dbus_connection_set_dispatch_status_function(conn.get(), &Impl::dispatchStatus, impl_.get(),
                                                 nullptr);
}

ObjectServer::~ObjectServer() {
    // The server lives for the process; this only serves tests that stop it.
    dbus_connection_set_watch_functions(conn_.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // libdbus holds raw pointers to impl_ and its objects, so callbacks and paths are all detached
    // before those are destroyed.
    dbus_connection_set_wakeup_main_function(conn_.get(), nullptr, nullptr, nullptr);
    dbus_connection_set_dispatch_status_function(conn_.get(), nullptr, nullptr, nullptr);
    for (auto& [path, _] : impl_->objects)
        dbus_connection_unregister_object_path(conn_.get(), path.c_str());
}

void ObjectServer::Export(const std::string& path, std::vector<Method> methods) {
    // Creates a null slot the first time a path is seen.
    auto& slot = impl_->objects[path];
    if (slot) {
        // The path is already registered and its Object keeps its address, so added methods are
        // found without registering again.
        for (auto& m : methods) slot->methods.push_back(std::move(m));
        return;
    }
    slot = std::make_unique<Impl::Object>(Impl::Object{impl_.get(), std::move(methods)});
    static const DBusObjectPathVTable vtable = {nullptr, &Impl::onMessage, nullptr,
                                                nullptr, nullptr,          nullptr};
    dbus_connection_register_object_path(conn_.get(), path.c_str(), &vtable, slot.get());
}

Result<int> ObjectServer::RequestName(const std::string& name, unsigned flags) const {
    DBusError err;
    dbus_error_init(&err);
    int r = dbus_bus_request_name(conn_.get(), name.c_str(), flags, &err);
    // Only a failed request is an Error. An outcome such as DBUS_REQUEST_NAME_REPLY_EXISTS is
    // returned as the value, so the caller must check whether it owns the name.
    if (r < 0) {
        Error e = FromDBusError(err);
        dbus_error_free(&err);
        return Fail(std::move(e));
    }
    return r;
}

Status ObjectServer::Run() {
    DBusConnection* c = conn_.get();
    impl_->loopThread = std::this_thread::get_id();
    std::vector<pollfd> fds;
    std::vector<DBusWatch*> polled;
    while (!impl_->stop) {
        // Messages already read into libdbus's queue do not make the socket readable again, so
        // they are drained before poll, which has no timeout.
        while (dbus_connection_get_dispatch_status(c) == DBUS_DISPATCH_DATA_REMAINS)
            dbus_connection_dispatch(c);
        if (!dbus_connection_get_is_connected(c)) return Fail("D-Bus connection lost");

        fds.clear();
        polled.clear();
        // The eventfd takes slot 0, so fds[i] belongs to polled[i - 1] in the loop below.
        fds.push_back({impl_->wakeFd.get(), POLLIN, 0});
        {
            std::lock_guard lk(impl_->mu);
            for (DBusWatch* w : impl_->watches) {
                // A disabled watch is left out: polling for writability with nothing to send would
                // return at once, over and over.
                if (!dbus_watch_get_enabled(w)) continue;
                unsigned f = dbus_watch_get_flags(w);
                short ev = 0;
                if (f & DBUS_WATCH_READABLE) ev |= POLLIN;
                if (f & DBUS_WATCH_WRITABLE) ev |= POLLOUT;
                fds.push_back({dbus_watch_get_unix_fd(w), ev, 0});
                polled.push_back(w);
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            // One read resets the counter, so several wake-ups cost one pass: three writes of 1
            // are read as a single 3.
            [[maybe_unused]] ssize_t n = ::read(impl_->wakeFd.get(), &v, sizeof v);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            short re = fds[i].revents;
            if (!re) continue;
            DBusWatch* w = polled[i - 1];
            {
                std::lock_guard lk(impl_->mu);
                // Handling an earlier watch can make libdbus remove a later one from this round,
                // so each pointer is looked up again before use.
                if (std::find(impl_->watches.begin(), impl_->watches.end(), w) ==
                    impl_->watches.end())
                    continue;
            }
            unsigned flags = 0;
            if (re & POLLIN) flags |= DBUS_WATCH_READABLE;
            if (re & POLLOUT) flags |= DBUS_WATCH_WRITABLE;
            if (re & POLLHUP) flags |= DBUS_WATCH_HANGUP;
            if (re & POLLERR) flags |= DBUS_WATCH_ERROR;
            // Called with mu released, because libdbus may call addWatch or removeWatch from here
            // and both lock it.
            dbus_watch_handle(w, flags);
        }
    }
    return {};
}

void ObjectServer::Stop() {
    // Set before the wake-up, so a loop woken from another thread finds the flag when it tests it.
    impl_->stop = true;
    impl_->wake();
}

}  // namespace dlp::dbus
