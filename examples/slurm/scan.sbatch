#!/bin/bash
# A nelvar-scan split into shares, one Slurm array task each.
#   sbatch examples/slurm/scan.sbatch                 every share
#   sbatch --array=5 examples/slurm/scan.sbatch       share 5 again, after a failure
#   examples/slurm/scan.sbatch join                   the whole table, once every part is there
#   examples/slurm/scan.sbatch whole -o FILE.csv      the scan in one process, here
#SBATCH --job-name=nelvar-scan
#SBATCH --array=1-16
#SBATCH --cpus-per-task=4
#SBATCH --time=00:30:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail

# The number of shares, written once and never taken from the array: a re-run
# of one task computes the same share of the same whole.
shares=16
# The scan. SCAN_RUNS makes a small trial of it (CI runs it with 2).
scan=(--density 0:1:0.01 --bias 0.6,0.75,0.9 --size 30,64,128 --runs "${SCAN_RUNS:-1000}")
# One folder per scan: give a new scan a new name (the join refuses the parts of another scan).
parts=${SCAN_PARTS:-jam-parts}
nelvar_scan=${NELVAR_SCAN:-nelvar-scan}

case ${1:-share} in
  share)
    task=${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch, or give join or whole}
    mkdir -p "$parts"
    exec "$nelvar_scan" --quiet --threads "${SLURM_CPUS_PER_TASK:-1}" "${scan[@]}" \
      --shard "$task/$shares" -o "$parts/part-$task.csv"
    ;;
  join)
    exec "$nelvar_scan" "${scan[@]}" --shards "$shares" -o "$parts/scan.csv" --join "$parts"/part-*.csv
    ;;
  whole)
    exec "$nelvar_scan" "${scan[@]}" "${@:2}"
    ;;
  *)
    echo "${0##*/}: give share (the default), join or whole, not '$1'" >&2
    exit 2
    ;;
esac
