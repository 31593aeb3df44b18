// The named lock that keeps a second instance of the server from starting.
#pragma once

namespace kesa::system {

/// True when this process now holds the lock named `name`; false for a null
/// name, when another holder (another process, or an earlier call of this
/// one) has it, or when the lock file cannot be made. The lock is an flock on
/// the file `name`.lock in $XDG_RUNTIME_DIR (else /tmp), kept until the
/// process ends.
bool single_instance_lock(const char* name);

} // namespace kesa::system
