// What a worker does with one row job: the slices of one macroblock row,
// decoded and handed to the writers, then the row finished.
#pragma once

#include "kesa/prores/prores_types.h"
#include "kesa/prores/prores_worker_pool.h"

namespace kesa::prores {

/// Decodes every slice of `job` (records from `slices`) into its destination.
void execute_row_job(worker_scratch& scratch, const row_job& job, slice_record* slices);

/// Decodes one slice; a slice whose header is unusable writes nothing.
void decode_slice(worker_scratch& scratch, const slice_record& slice);

} // namespace kesa::prores
