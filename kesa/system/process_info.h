// What the server knows about processes and where they may run: elevation,
// process names, processor affinity (split between the server's own
// processes and all others) and the size of its own resident memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa::system {

/// True when this process runs with administrative rights (effective root).
bool query_process_elevation();

/// `query_process_elevation` of the first call, returned on every later call.
bool is_process_elevated();

/// The file name (with extension) of a process's executable; empty when it
/// cannot be read. Absent or vanished processes are not logged.
std::string get_process_name(std::uint32_t process_id);

/// Sets every thread of the process to `mask` limited to the processors the
/// system has; true when that succeeded.
bool set_process_affinity(std::uint32_t process_id, std::uint64_t mask);

/// Gives the highest-numbered `reserved_cores` processors to every process
/// whose name contains a word of `own_name` and the other processors, except
/// processor 0, to all others; 0 reserved restores every process to all.
void separate_process_affinity(const std::string& own_name, std::int32_t reserved_cores);

/// The same on the given process ids only, in place of every process of the
/// system (processes the caller started, for example).
void separate_process_affinity(const std::string& own_name, std::int32_t reserved_cores,
                               const std::vector<std::uint32_t>& process_ids);

/// The two masks of a separation.
struct affinity_split {
    std::uint64_t others = ~std::uint64_t{0};
    std::uint64_t own = ~std::uint64_t{0};
    std::int32_t reserved = 0; ///< the reserved count used, after clamping
};

/// The masks for `logical_processors` processors with `reserved_cores` for
/// the own processes. Processor 0 is never handed out; a reserved count that
/// would leave either side empty is clamped, and when nothing can be split
/// both masks keep every processor.
affinity_split split_affinity(std::int32_t logical_processors, std::int32_t reserved_cores);

/// A mask as 64 characters '0' and '1', the highest bit first.
std::string affinity_mask_text(std::uint64_t mask);

/// Number of logical processors online.
std::int32_t get_logical_processor_count();

/// Mask of the processors online (the first 64 at most).
std::uint64_t get_system_affinity_mask();

/// Ids of every process of the system; empty when they cannot be listed.
std::vector<std::uint32_t> list_process_ids();

/// Current resident memory of this process in bytes.
std::uint64_t get_working_set_size();

/// Raises both the soft and the hard limit of locked memory by `bytes`; true
/// when both were raised (raising the hard limit needs privileges).
bool grow_working_set(std::uint32_t bytes);

} // namespace kesa::system
