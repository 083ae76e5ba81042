/*
 * Keeps passwords under a login and a name, either in the desktop's secret service or in a file in
 * the configuration folder. Secrets() picks the store at its first call and holds on to it in the
 * state behind Choice() until that is reset. The service is chosen only after a probe of the
 * session bus with a time limit, which also loads libsecret; the store built on it relies on that.
 * The file store reads the whole file for each operation and rewrites it for a change. Text is
 * converted between Windows-1252 and UTF-8 for the service, while the file holds the escaped
 * bytes.
 */
#include "startup/SecretStore.h"

#include <dlfcn.h>
#include <libsecret/secret.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <utility>

#include "base/Encoding.h"
#include "base/Paths.h"
#include "base/StringFunctions.h"

namespace {

// ---- the file store --------------------------------------------------------

constexpr std::string_view kFileHeader = "# Orvalis stored passwords. This file is not encrypted: only its "
                                         "permissions keep other users from reading it.\n";

// Blanks, control characters, "%" and "#" as %hh, so that a line is three
// words and never a comment.
std::string Escape(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Without the unsigned type, bytes from 0x80 up could be negative: they would pass the
        // test below and give a negative index into kHex. A blank becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == '%' || c == '#') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Reverses Escape. On false, out may hold the part decoded so far, so the caller must drop it.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the "%": "%41" passes and gives "A", while a text ending in
        // "%4" is refused.
        if (i + 2 >= text.size()) return false;
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

using StoredPasswords = std::map<std::pair<std::string, std::string>, std::string>;

FileResult LoadPasswords(const std::string& path, StoredPasswords& passwords) {
    passwords.clear();
    // No file yet means an empty store, not an error, so the first Store can create it.
    if (!PathExists(path)) return {};
    std::string text, error;
    // A file that exists but cannot be read has to fail: taken as empty, it would be replaced by
    // the next Store with just the new entry.
    if (!ReadWholeFile(path, text, &error)) return FileFailure(error);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const size_t first = line.find(' ');
        const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        // Lines that are not three words are passed over. Since a save writes only the map, they
        // and any added comments are gone after the next change. An empty password still parses,
        // because its line ends with the second blank.
        if (second == std::string_view::npos) continue;
        std::string login, name, secret;
        if (!Unescape(line.substr(0, first), login) ||
            !Unescape(line.substr(first + 1, second - first - 1), name) ||
            !Unescape(line.substr(second + 1), secret)) {
            continue;
        }
        // When a login and name occur twice, the later line wins.
        passwords[{login, name}] = secret;
    }
    return {};
}

FileResult SavePasswords(const std::string& path, const StoredPasswords& passwords) {
    const size_t slash = path.find_last_of('/');
    // A slash in first place means the root folder, which needs no creating.
    if (slash != std::string::npos && slash > 0) {
        std::string error;
        if (!MakeDirectories(path.substr(0, slash), &error)) return FileFailure(error);
    }
    std::string text(kFileHeader);
    // The file is rebuilt from the map, so its lines are sorted by login and then by name,
    // whatever their order was before.
    for (const auto& [key, secret] : passwords) {
        text += Escape(key.first) + ' ' + Escape(key.second) + ' ' + Escape(secret) + '\n';
    }
    SafeFileWriter writer;
    // A file of the user's settings folder: written through a link wherever it leads.
    if (FileResult r = writer.Open(path, Durability::Synced, Links::Followed); !r) return r;
    // Only the user may read it, whatever the old file's mode was; set before
    // anything is written into the temporary file.
    if (chmod(writer.TemporaryPath().c_str(), S_IRUSR | S_IWUSR) != 0) {
        // No password has been written at this point; only the temporary file is given up.
        writer.Abort();
        return FileFailure("Cannot protect the file \"" + path + "\"");
    }
    if (FileResult r = writer.Write(text); !r) return r;
    return writer.Commit();
}

// ---- the secret service ----------------------------------------------------

// libsecret and GIO (with GObject and what they load) are loaded at the first
// use of the secret service: most runs of the batch runner never ask for it,
// and loading them with the program costs every run. GLib itself is loaded
// with Qt anyway and is linked as usual.
struct ServiceLibrary {
    // decltype takes the exact signature from the header without calling the function, so the
    // program needs no link to the library. A field added here also needs its Resolve line in
    // Service().
    decltype(&secret_password_lookup_sync) passwordLookup = nullptr;
    decltype(&secret_password_free) passwordFree = nullptr;
    decltype(&secret_password_store_sync) passwordStore = nullptr;
    decltype(&secret_password_clear_sync) passwordClear = nullptr;
    decltype(&secret_password_search_sync) passwordSearch = nullptr;
    decltype(&secret_retrievable_get_attributes) retrievableAttributes = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_dbus_is_supported_address) busAddressSupported = nullptr;
    decltype(&g_cancellable_new) cancellableNew = nullptr;
    decltype(&g_cancellable_cancel) cancellableCancel = nullptr;
    decltype(&g_dbus_connection_new_for_address) connectionNew = nullptr;
    decltype(&g_dbus_connection_new_for_address_finish) connectionNewFinish = nullptr;
    decltype(&g_dbus_connection_call_sync) connectionCall = nullptr;
    decltype(&g_dbus_connection_close_sync) connectionClose = nullptr;
};

template <class F> bool Resolve(void* handle, const char* name, F& function) {
    // F comes from the field passed in, so the cast always matches that field's declared type; the
    // name string is the part the compiler cannot check.
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

// The library's functions, or null when it cannot be loaded (the service
// is then taken for one that does not answer). Loaded once, never unloaded.
const ServiceLibrary* Service() {
    // The initialiser runs once, even with several threads, and a failure is remembered too: later
    // calls return null without another attempt to load.
    static const ServiceLibrary* const service = []() -> const ServiceLibrary* {
        // libsecret loads GIO and GObject, whose functions are found through it.
        void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return nullptr;
        // Static because the returned pointer refers to it after the lambda has ended.
        static ServiceLibrary s;
        const bool all = Resolve(handle, "secret_password_lookup_sync", s.passwordLookup) &&
                         Resolve(handle, "secret_password_free", s.passwordFree) &&
                         Resolve(handle, "secret_password_store_sync", s.passwordStore) &&
                         Resolve(handle, "secret_password_clear_sync", s.passwordClear) &&
                         Resolve(handle, "secret_password_search_sync", s.passwordSearch) &&
                         Resolve(handle, "secret_retrievable_get_attributes", s.retrievableAttributes) &&
                         Resolve(handle, "g_object_unref", s.objectUnref) &&
                         Resolve(handle, "g_dbus_is_supported_address", s.busAddressSupported) &&
                         Resolve(handle, "g_cancellable_new", s.cancellableNew) &&
                         Resolve(handle, "g_cancellable_cancel", s.cancellableCancel) &&
                         Resolve(handle, "g_dbus_connection_new_for_address", s.connectionNew) &&
                         Resolve(handle, "g_dbus_connection_new_for_address_finish", s.connectionNewFinish) &&
                         Resolve(handle, "g_dbus_connection_call_sync", s.connectionCall) &&
                         Resolve(handle, "g_dbus_connection_close_sync", s.connectionClose);
        // One function not found makes the whole library count as absent, so callers check the
        // returned pointer and never a single field.
        return all ? &s : nullptr;
    }();
    return service;
}

const SecretSchema* PasswordSchema() {
    // The attribute names must match the ones passed to the calls below and looked up in List.
    // With no flags set, libsecret matches the schema name as well, so changing it would hide
    // passwords already saved. The zeroed remainder of the array ends the attribute list.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.orvalis.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "login";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "name";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

std::string TakeError(GError*& error) {
    // The message is copied before g_clear_error frees it and sets the caller's pointer to null. A
    // null error is accepted and gives "unknown error".
    std::string text = error && error->message ? Utf8ToCp1252(error->message) : "unknown error";
    g_clear_error(&error);
    return text;
}

// Calls through Service() without a null check. That holds because ConnectSecretService, the one
// place that builds this class, does so only after SecretServiceRunning has found the library
// loaded.
class SecretServiceStore : public SecretStore {
public:
    std::string Describe() const override { return "the desktop's password store"; }

    SecretLookup Lookup(const std::string& login, const std::string& name, std::string& secret,
                        std::string* error) override {
        GError* gerror = nullptr;
        const std::string l = Cp1252ToUtf8(login), n = Cp1252ToUtf8(name);
        // The attributes are name and value pairs in a variable argument list; the final nullptr
        // ends it, and without it the call would read on past its arguments.
        gchar* found = Service()->passwordLookup(PasswordSchema(), nullptr, &gerror, "login", l.c_str(),
                                                 "name", n.c_str(), nullptr);
        // A null result stands for both "not there" and "failed", so the error has to be tested
        // first.
        if (gerror) {
            const std::string why = TakeError(gerror);
            if (error) *error = "Cannot read from " + Describe() + ": " + why;
            return SecretLookup::Failed;
        }
        if (!found) return SecretLookup::Missing;
        // Converted into the caller's string before the library's copy is released; secret stays
        // untouched unless the result is Found.
        secret = Utf8ToCp1252(found);
        Service()->passwordFree(found);
        return SecretLookup::Found;
    }

    FileResult Store(const std::string& login, const std::string& name, const std::string& secret) override {
        GError* gerror = nullptr;
        const std::string l = Cp1252ToUtf8(login), n = Cp1252ToUtf8(name), s = Cp1252ToUtf8(secret);
        // The label is what a keyring program shows to the user; lookups go by the attributes, not
        // by this text.
        const std::string label = "Orvalis: " + n + " (" + l + ")";
        // An item with the same login and name in the default collection is updated, so storing
        // again does not leave two.
        Service()->passwordStore(PasswordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), s.c_str(),
                                 nullptr, &gerror, "login", l.c_str(), "name", n.c_str(), nullptr);
        if (gerror) return FileFailure("Cannot save in " + Describe() + ": " + TakeError(gerror));
        return {};
    }

    FileResult Remove(const std::string& login, const std::string& name) override {
        GError* gerror = nullptr;
        const std::string l = Cp1252ToUtf8(login), n = Cp1252ToUtf8(name);
        Service()->passwordClear(PasswordSchema(), nullptr, &gerror, "login", l.c_str(), "name", n.c_str(),
                                 nullptr);
        // The call's own result is not used: when nothing matched there is no error, and removing
        // an absent password succeeds, as it does in the file store.
        if (gerror) return FileFailure("Cannot remove from " + Describe() + ": " + TakeError(gerror));
        return {};
    }

    FileResult List(const std::string& login, std::vector<std::string>& names) override {
        names.clear();
        GError* gerror = nullptr;
        const std::string l = Cp1252ToUtf8(login);
        // Leaving out "name" matches each item of this login. SECRET_SEARCH_ALL is needed because
        // the search otherwise returns a single item; the passwords themselves are not asked for.
        GList* items = Service()->passwordSearch(PasswordSchema(), SECRET_SEARCH_ALL, nullptr, &gerror,
                                                 "login", l.c_str(), nullptr);
        if (gerror) return FileFailure("Cannot read from " + Describe() + ": " + TakeError(gerror));
        for (GList* item = items; item; item = item->next) {
            GHashTable* attributes =
                Service()->retrievableAttributes(static_cast<SecretRetrievable*>(item->data));
            if (!attributes) continue;
            if (const auto* name = static_cast<const char*>(g_hash_table_lookup(attributes, "name"))) {
                // name points into the attribute table, so it must be copied before the table is
                // released below.
                names.push_back(Utf8ToCp1252(name));
            }
            g_hash_table_unref(attributes);
        }
        // Frees the list and drops the reference held on each item.
        g_list_free_full(items, Service()->objectUnref);
        return {};
    }
};

// Used when the secret service was asked for and does not answer: every
// operation fails with the reason.
class UnavailableStore : public SecretStore {
public:
    explicit UnavailableStore(std::string why) : why_(std::move(why)) {}
    std::string Describe() const override { return "the desktop's password store"; }
    SecretLookup Lookup(const std::string&, const std::string&, std::string&, std::string* error) override {
        if (error) *error = Message();
        return SecretLookup::Failed;
    }
    FileResult Store(const std::string&, const std::string&, const std::string&) override {
        return FileFailure(Message());
    }
    FileResult Remove(const std::string&, const std::string&) override { return FileFailure(Message()); }
    // Leaves the caller's list as it was, whereas the other two stores empty it first.
    FileResult List(const std::string&, std::vector<std::string>&) override { return FileFailure(Message()); }

private:
    std::string Message() const { return "The desktop's password store cannot be reached: " + why_; }
    std::string why_;
};

// Lives on the stack of SecretServiceRunning and is filled by OnConnected. done with a null
// connection means that connecting failed or was cancelled.
struct PendingConnection {
    GDBusConnection* connection = nullptr;
    bool done = false;
};

void OnConnected(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingConnection*>(data);
    // The reason for a failure is not kept; a null connection is enough for the probe.
    pending->connection = Service()->connectionNewFinish(result, nullptr);
    pending->done = true;
}

// Running totals of connection attempts and of those that hit the time limit; nothing here sets
// them back. Atomic, because probes may run in several threads.
std::atomic<int> gBusConnections{0};
std::atomic<int> gBusConnectionsGivenUp{0};

gboolean OnTimeout(gpointer data) {
    gBusConnectionsGivenUp.fetch_add(1);
    // Cancelling does not end the wait by itself: the connection attempt then finishes with an
    // error, and OnConnected sets done.
    Service()->cancellableCancel(static_cast<GCancellable*>(data));
    return G_SOURCE_REMOVE;
}

// Asks the bus itself about the secret service. NameHasOwner answers whether it is running, and
// ListActivatableNames lists what the bus could start. An error or a timeout counts as "not
// known".
bool BusNameKnown(GDBusConnection* connection, const char* method, int timeout, GCancellable* cancel) {
    const bool hasOwner = std::string_view(method) == "NameHasOwner";
    // The argument variant is created with a floating reference, which the call takes over, so it
    // is not released here. A reply of another type than the one given comes back as an error, so
    // the unpacking below can rely on its form.
    GVariant* reply = Service()->connectionCall(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        hasOwner ? g_variant_new("(s)", "org.freedesktop.secrets") : nullptr,
        hasOwner ? G_VARIANT_TYPE("(b)") : G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout, cancel,
        nullptr);
    if (!reply) return false;
    bool known = false;
    if (hasOwner) {
        // g_variant_get writes a gboolean, which is an int; a C++ bool would be too small for it.
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        known = owned;
    } else {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* name = nullptr;
        // "&s" lends the string out of the reply instead of copying it: it is not freed here, and
        // the reply must outlive the loop.
        while (g_variant_iter_next(names, "&s", &name)) {
            if (std::string_view(name) == "org.freedesktop.secrets") known = true;
        }
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    return known;
}

// installed is borrowed and comes first; owned is the store that Secrets() chose itself and is
// deleted with the choice.
struct StoreChoice {
    SecretStore* installed = nullptr;
    std::unique_ptr<SecretStore> owned;
};

StoreChoice& Choice() {
    static StoreChoice choice;
    return choice;
}

} // namespace

// ---- FileSecretStore -------------------------------------------------------

std::string StoredPasswordsPath() {
    return JoinPath(ConfigFolder(), "StoredPasswords");
}

std::string FileSecretStore::Path() const {
    // The default is worked out at each call, not stored in path_.
    return path_.empty() ? StoredPasswordsPath() : path_;
}

std::string FileSecretStore::Describe() const {
    return "the file \"" + Path() + "\"";
}

SecretLookup FileSecretStore::Lookup(const std::string& login, const std::string& name, std::string& secret,
                                     std::string* error) {
    StoredPasswords passwords;
    if (FileResult r = LoadPasswords(Path(), passwords); !r) {
        if (error) *error = r.Message;
        return SecretLookup::Failed;
    }
    const auto found = passwords.find({login, name});
    // Login and name must match byte for byte; upper and lower case differ.
    if (found == passwords.end()) return SecretLookup::Missing;
    secret = found->second;
    return SecretLookup::Found;
}

FileResult FileSecretStore::Store(const std::string& login, const std::string& name,
                                  const std::string& secret) {
    StoredPasswords passwords;
    // The save writes the whole file, so the other entries must be loaded first or they would be
    // lost.
    if (FileResult r = LoadPasswords(Path(), passwords); !r) return r;
    passwords[{login, name}] = secret;
    return SavePasswords(Path(), passwords);
}

FileResult FileSecretStore::Remove(const std::string& login, const std::string& name) {
    StoredPasswords passwords;
    if (FileResult r = LoadPasswords(Path(), passwords); !r) return r;
    // Removing an absent entry succeeds without writing, so it neither creates nor touches the
    // file.
    if (passwords.erase({login, name}) == 0) return {};
    return SavePasswords(Path(), passwords);
}

FileResult FileSecretStore::List(const std::string& login, std::vector<std::string>& names) {
    names.clear();
    StoredPasswords passwords;
    if (FileResult r = LoadPasswords(Path(), passwords); !r) return r;
    for (const auto& entry : passwords) {
        // The names come out in the map's sorted order.
        if (entry.first.first == login) names.push_back(entry.first.second);
    }
    return {};
}

// ---- choosing the store ----------------------------------------------------

bool SecretServiceRunning(int timeoutMilliseconds) {
    // Only a bus the session names: asking GLib for "the" session bus could
    // start one (autolaunch), which may hang on a machine without a desktop.
    const std::string address = EnvValue("DBUS_SESSION_BUS_ADDRESS");
    // Returns before Service() is called, so without a session bus libsecret is not loaded at all.
    if (address.empty()) return false;
    const ServiceLibrary* service = Service();
    if (service == nullptr || !service->busAddressSupported(address.c_str(), nullptr)) return false;

    // A private context, made the thread's default, receives the callback of the connection
    // attempt. The loop below thus runs only this probe's events, and works in a thread without a
    // main loop.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GCancellable* cancel = service->cancellableNew();

    // Connecting (and its handshake) may stall on a bus that does not answer:
    // do it asynchronously and give up when the time is over.
    PendingConnection pending;
    gBusConnections.fetch_add(1);
    // The clock counts microseconds, hence the factor: 500 milliseconds are 500000. This one
    // deadline covers connecting and both questions together.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutMilliseconds) * 1000;
    service->connectionNew(address.c_str(),
                           static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                           nullptr, cancel, OnConnected, &pending);
    GSource* timer = g_timeout_source_new(static_cast<guint>(timeoutMilliseconds));
    g_source_set_callback(timer, OnTimeout, cancel, nullptr);
    g_source_attach(timer, context);
    // Waits for done and not for the clock, because the callback still writes to pending on this
    // stack; leaving at the timeout would let it write to a dead variable. The timer bounds the
    // wait by cancelling.
    while (!pending.done)
        g_main_context_iteration(context, TRUE);
    // Must go before cancel is released, since the timer's callback uses it.
    g_source_destroy(timer);
    g_source_unref(timer);

    bool running = false;
    if (pending.connection) {
        const int left = static_cast<int>((deadline - g_get_monotonic_time()) / 1000);
        // Zero or less means the time is used up. The value must not reach the call, where -1
        // selects the default timeout. If connecting takes 300 of 1000 milliseconds, 700 are left
        // here.
        if (left > 0) {
            running = BusNameKnown(pending.connection, "NameHasOwner", left, cancel);
            const int rest = static_cast<int>((deadline - g_get_monotonic_time()) / 1000);
            // A service that is not running but can be started by the bus counts too, as the first
            // request to it starts it. This second question gets only the time the first one left.
            if (!running && rest > 0)
                running = BusNameKnown(pending.connection, "ListActivatableNames", rest, cancel);
        }
        service->connectionClose(pending.connection, nullptr, nullptr);
        service->objectUnref(pending.connection);
    }
    service->objectUnref(cancel);
    // Push and pop must pair up in the same thread, and the context is popped before its last
    // reference is dropped.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return running;
}

SecretServiceProbeCounts SecretServiceProbes() {
    // Two separate reads: a probe running in another thread may change one between them.
    return {gBusConnections.load(), gBusConnectionsGivenUp.load()};
}

// Gives null and the reason when the probe fails; on success why is left untouched.
std::unique_ptr<SecretStore> ConnectSecretService(std::string* why) {
    if (!SecretServiceRunning()) {
        if (why) *why = "no secret service answers on the session bus";
        return nullptr;
    }
    return std::make_unique<SecretServiceStore>();
}

SecretStore& Secrets() {
    StoreChoice& choice = Choice();
    // An installed store wins outright: the environment is not read and the bus is not probed.
    if (choice.installed) return *choice.installed;
    if (!choice.owned) {
        const std::string wanted = EnvValue("ORVALIS_SECRET_STORE");
        // "file" skips the probe, and so the wait for it.
        if (wanted == "file") {
            choice.owned = std::make_unique<FileSecretStore>();
        } else {
            std::string why;
            choice.owned = ConnectSecretService(&why);
            if (!choice.owned) {
                if (wanted == "secret-service") {
                    choice.owned = std::make_unique<UnavailableStore>(why);
                } else {
                    choice.owned = std::make_unique<FileSecretStore>();
                }
            }
        }
    }
    return *choice.owned;
}

void InstallSecretStore(SecretStore* store) {
    // The pointer is only borrowed, so the caller must keep the store alive until another call
    // replaces it.
    Choice().installed = store;
    // Null also drops the store chosen earlier, so the next Secrets() reads the environment and
    // probes again. With a store given, the earlier choice stays and returns only if
    // ResetSecretStore or null has not cleared it.
    if (!store) Choice().owned.reset();
}

void ResetSecretStore() {
    Choice().installed = nullptr;
    // Deletes the chosen store, so references obtained from Secrets() before this must no longer
    // be used.
    Choice().owned.reset();
}
