// Marker base of types that have a text stream write and read form.
#pragma once

namespace kesa {

/// A type `T` deriving from serializable<T> provides `operator<<` and
/// `operator>>` on standard streams. The base carries no virtual operations.
template <class T>
class serializable {
protected:
    serializable() = default;
    ~serializable() = default;
};

} // namespace kesa
