#pragma once

#include <QString>

namespace vorn {

// A shared library opened when a program first needs it, rather than linked and relocated at
// every start, and never closed. Its calls are looked up by name.
class LoadedLibrary {
public:
    // Opens the library by its soname, binding every call at once; on failure the loader's
    // reason is in `failure` and the library is not valid.
    explicit LoadedLibrary(const char* soname);

    bool isValid() const { return handle_ != nullptr; }
    const QString& failure() const { return failure_; }

    // Sets `function` to the call of that name; false when the library has none.
    template <typename Function> bool find(const char* name, Function& function) const {
        function = reinterpret_cast<Function>(address(name));
        return function != nullptr;
    }

private:
    void* address(const char* name) const;

    void* handle_ = nullptr;
    QString failure_;
};

} // namespace vorn
