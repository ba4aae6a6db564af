#!/bin/bash
# Forward flux sampling of one plan as Slurm jobs: stage 0 as one job, every
# stage after it as an array of shares of its trials, each waiting for the
# stage before (which it joins), then the tables. Every stage is a file in
# one folder, so a failed share is run again alone and a killed job resumes.
#   examples/slurm/ffs.sbatch submit                 every stage and the tables; prints the last job
#   sbatch --array=5 --export=ALL,FFS_STAGE=2 examples/slurm/ffs.sbatch   share 5 of stage 2 again
#   examples/slurm/ffs.sbatch tables                 the FFS table and summary, once every stage is there
#   examples/slurm/ffs.sbatch whole --ffs-table FILE.csv   the plan in one process, here
#SBATCH --job-name=nelvar-ffs
#SBATCH --array=1-8
#SBATCH --cpus-per-task=4
#SBATCH --time=01:00:00
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail

# The number of shares of each stage after the first, written once: a re-run
# of one task computes the same share of the same stage.
shares=8
interfaces=${FFS_INTERFACES:-18,21,24,28,32,42,56,75}
# The plan. FFS_TRIALS makes a small trial of it (CI runs it with a few).
ffs=(--size "${FFS_SIZE:-128}" --density "${FFS_DENSITY:-0.12}" --bias 0.9 --warmup 1000
  --measure 100000 --runs 1 --ffs "$interfaces" --ffs-basin "${FFS_BASIN:-12}"
  --ffs-trials "${FFS_TRIALS:-2000}")
# One folder per plan: the stage files refuse another plan's.
stages=${FFS_STAGES:-ffs-stages}
nelvar_scan=${NELVAR_SCAN:-nelvar-scan}
script=$(realpath "$0")

case ${1:-share} in
  submit)
    count=$(tr ',' '\n' <<<"$interfaces" | wc -l)
    job=$(sbatch --parsable --array=1 --export=ALL,FFS_STAGE=0 "$script")
    for ((stage = 1; stage < count; ++stage)); do
      job=$(sbatch --parsable --dependency=afterok:"${job%%;*}" --export=ALL,FFS_STAGE=$stage "$script")
    done
    sbatch --parsable --dependency=afterok:"${job%%;*}" --wrap "'$script' tables"
    ;;
  share)
    stage=${FFS_STAGE:?give the stage: sbatch --export=ALL,FFS_STAGE=S}
    task=${SLURM_ARRAY_TASK_ID:?not an array task: submit with sbatch, or give submit, tables or whole}
    share=()
    ((stage == 0)) || share=(--shard "$task/$shares")
    exec "$nelvar_scan" --quiet --threads "${SLURM_CPUS_PER_TASK:-1}" "${ffs[@]}" \
      --ffs-dir "$stages" --ffs-stage "$stage" "${share[@]}"
    ;;
  tables)
    exec "$nelvar_scan" --quiet "${ffs[@]}" --ffs-dir "$stages" -o "$stages/runs.csv" \
      --ffs-table "$stages/ffs.csv" --summary "$stages/summary.csv"
    ;;
  whole)
    exec "$nelvar_scan" "${ffs[@]}" "${@:2}"
    ;;
  *)
    echo "${0##*/}: give share (the default), submit, tables or whole, not '$1'" >&2
    exit 2
    ;;
esac
