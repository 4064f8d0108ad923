/*
 * Opens a module file, finds its "main" and calls it to create instances. load() checks the path,
 * then the system loader, then the symbol, and throws a LoadError whose kind tells which step
 * failed. instantiate() runs the handshake: it announces the host, calls main, checks the record
 * and binds the host to it. The library handle is shared between the Module and its instances, so
 * the code stays loaded until the last of them is gone.
 */
#include "kyxhost/Module.h"

#include "kyxhost/Instance.h"
#include "kyxhost/SharedLibrary.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kyxhost {

using gravelmor::host::EffectMagic;
using gravelmor::host::EntryFunction;

// Owns the system handle and closes it once, when the last shared_ptr lets go. Copying is deleted
// because two owners would close the same handle twice.
struct Module::Library {
    void* handle;
    explicit Library(void* h) : handle(h) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { detail::closeLibrary(handle); }
};

Module::Module(std::shared_ptr<Library> library, EntryFunction entry, std::string path)
    : library_(std::move(library)), entry_(entry), path_(std::move(path)) {}

Module Module::load(const std::string& path) {
    std::error_code error;
    // The overload with an error code reports a missing path through the status instead of
    // throwing. Such a path passes the first two checks and ends as MissingFile in the third.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        throw LoadError(LoadError::Kind::NotAFile, path + " is a directory, not a module file");
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw LoadError(LoadError::Kind::NotAFile,
                        path + " is not a module file (not a regular file)");
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw LoadError(LoadError::Kind::MissingFile, "module file not found: " + path);
    }
    std::string reason;
    void* handle = detail::openLibrary(path, reason);
    if (handle == nullptr) {
        throw LoadError(LoadError::Kind::NotLoadable, "cannot load module " + path + ": " + reason);
    }
    // Wrapped before the symbol lookup, so that the NoEntry exception below also closes the
    // library.
    auto library = std::make_shared<Library>(handle);
    void* symbol = detail::findSymbol(handle, "main");
    if (symbol == nullptr) {
        throw LoadError(LoadError::Kind::NoEntry,
                        "module " + path + " has no entry function 'main'");
    }
    EntryFunction entry = nullptr;
    // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer. The assertion ensures that both have the same size.
    static_assert(sizeof entry == sizeof symbol);
    std::memcpy(&entry, &symbol, sizeof entry);
    return Module(std::move(library), entry, path);
}

void Module::keepLoaded() const {
    detail::keepLibraryLoaded(library_->handle);
}

std::unique_ptr<Instance> Module::instantiate(std::shared_ptr<Host> host) const {
    if (host == nullptr) {
        host = std::make_shared<Host>();
    }
    // No record exists until main returns, so the host cannot be bound to one yet and is kept as
    // pending during the call. It is cleared before the checks, so a refused handshake leaves no
    // pending host behind.
    Host::setPending(host.get());
    EffectRecord* record = entry_(Host::callback());
    Host::setPending(nullptr);
    if (record == nullptr) {
        throw LoadError(LoadError::Kind::HandshakeRefused,
                        "module " + path_ + " refused to create an instance (main returned null)");
    }
    if (record->magic != EffectMagic) {
        // Not a record we can trust to close; it is left alone.
        char text[96];
        std::snprintf(text, sizeof text, "wrong magic 0x%08X, expected 0x%08X",
                      static_cast<unsigned>(record->magic), static_cast<unsigned>(EffectMagic));
        throw LoadError(LoadError::Kind::WrongMagic,
                        "module " + path_ + " returned a record with " + text);
    }
    // Must come before host is moved from in the next statement.
    Host::bind(record, host.get());
    return std::unique_ptr<Instance>(
        new Instance(std::shared_ptr<const void>(library_), record, std::move(host)));
}

} // namespace kyxhost
