#pragma once

// Loading a module file and creating instances from it, as a host does:
//
//     kyxhost::Module module = kyxhost::Module::load("GravelmorKyx.so");
//     auto instance = module.instantiate();           // calls main with a plain Host
//     instance->setSampleRate(48000.0f);
//     instance->resume();
//     instance->processReplace(inputs, outputs, 512);
//     instance->close();                               // or let the Instance go
//
// Failures throw LoadError with a text that says what went wrong and with which file.

#include "kyxhost/Host.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace kyxhost {

class Instance;

class LoadError : public std::runtime_error {
public:
    enum class Kind {
        MissingFile,      // nothing at the path
        NotAFile,         // a directory (or another kind of node) at the path
        NotLoadable,      // the system loader refused the file
        NoEntry,          // the file exports no `main`
        HandshakeRefused, // main returned null
        WrongMagic,       // main returned a record without the "KyxP" magic
    };
    LoadError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class Module {
public:
    // Loads the file and finds its `main`; throws LoadError (MissingFile, NotAFile, NotLoadable,
    // NoEntry).
    static Module load(const std::string& path);

    // Calls main with the recorder's callback and wraps the record. Throws LoadError
    // (HandshakeRefused, WrongMagic). Without a host a plain Host answers. The instance
    // keeps the module file loaded for as long as it lives.
    std::unique_ptr<Instance> instantiate(std::shared_ptr<Host> host = nullptr) const;

    // Keeps the module file loaded until the process ends, after the last instance and copy of
    // this Module have gone: for a tool about to exit, which would only spend time unloading it.
    void keepLoaded() const;

    gravelmor::host::EntryFunction entry() const { return entry_; }
    const std::string& path() const { return path_; }

private:
    struct Library;
    Module(std::shared_ptr<Library> library, gravelmor::host::EntryFunction entry,
           std::string path);

    std::shared_ptr<Library> library_;
    gravelmor::host::EntryFunction entry_;
    std::string path_;
};

} // namespace kyxhost
