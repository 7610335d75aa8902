#!/usr/bin/env bash
# docs/examples/update-kiosks.yml as an operator runs it, on four kiosks that are all this machine
# (ansible_connection=local, no ssh), each with two simulated controllers: one kiosk where a
# controller fails its download, one where both are updated, one where a controller is written but
# does not come back in time, and one whose kestrune refuses its command line. The first three
# must have their summary and station log fetched into results/KIOSK/ and fail only after that,
# with both controllers reported as they went and the firmware's SHA-256 on each log line; the
# refused one fails at once. None leaves its temporary folder behind. Then the healthy kiosk
# alone, into another results folder: the play succeeds.
#
# ansible writes nothing into the home folder: its own files and the kiosks' temporary folders
# are kept in the test's folder. Skipped (77) where ansible-playbook is not installed.
#
# Usage: check_kiosk_playbook.sh KESTRUNE SAMPLE_FIRMWARE PLAYBOOK
set -uo pipefail

if ! command -v ansible-playbook >/dev/null 2>&1; then
  echo "SKIP: ansible-playbook is not installed; scripts/bootstrap ansible installs ansible-core"
  exit 77
fi

kestrune=$1 sample=$2 playbook=$3
work=$(mktemp -d)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir ansible-home tmp
: >ansible.cfg
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible-home \
  ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TEMP=$work/tmp TMPDIR=$work/tmp ANSIBLE_NOCOLOR=1
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

"$sample" fw.rom >/dev/null || { echo "FAIL: no sample firmware" >&2; exit 1; }
fast='latency_us=0,replug_ms=0'
cat >kiosks.yml <<EOF
kiosks:
  hosts:
    kiosk-faulty:
      kestrune_args: ["--simulate=$fast;$fast,fault=badsum@12"]
    kiosk-healthy:
      kestrune_args: ["--simulate=$fast;$fast"]
    kiosk-unreturned:
      kestrune_args: ["--simulate=$fast,mode=download;latency_us=0,replug_ms=600000,mode=download",
                      "--wait", "1"]
    kiosk-refused:
      kestrune_args: ["--simulate=$fast;$fast", "--device", "1-1"]
  vars:
    ansible_connection: local
    ansible_python_interpreter: "{{ ansible_playbook_python }}"
    kestrune: "$kestrune"
EOF

# The firmware and the results folder as an operator names them: relative to where the play runs.
ansible-playbook -i kiosks.yml "$playbook" -e firmware=fw.rom >all.out 2>&1
status=$?
[ "$status" -eq 2 ] || echo "FAIL: the play over all kiosks exited $status, not 2" >&2

ansible-playbook -i kiosks.yml "$playbook" -e firmware="$work/fw.rom" -e results_dir="$work/again" \
  --limit kiosk-healthy >healthy.out 2>&1
healthy_status=$?
[ "$healthy_status" -eq 0 ] ||
  echo "FAIL: the play over the healthy kiosk exited $healthy_status: $(cat healthy.out)" >&2

SHA=$(sha256sum fw.rom | cut -d' ' -f1) python3 - <<'PYTHON'
import glob, json, os, re, sys

sha = os.environ["SHA"]
failures = []

def fail(message):
    failures.append(message)

def read_run(name):
    """From ansible-playbook's output: for each host, the tasks that failed with what each said
    (name, msg, rc), and the hosts of its recap."""
    failed, recap, task = {}, set(), None
    for line in open(name, encoding="utf-8"):
        if m := re.match(r"TASK \[(.*)\] \*+$", line):
            task = m[1]
        elif m := re.match(r"fatal: \[(.+?)\]: FAILED! => (\{.*\})$", line):
            result = json.loads(m[2])
            failed.setdefault(m[1], []).append((task, result.get("msg", ""), result.get("rc")))
        elif m := re.match(r"(\S+)\s+: ok=\d+\s+changed=\d+\s+unreachable=0\s", line):
            recap.add(m[1])
    return failed, recap

def fetched(results, host, expected):
    """The kiosk's summary and station log, fetched into results/host, name its controllers in
    port order with the results expected, the kiosk as the station and the firmware sent."""
    folder = os.path.join(results, host)
    try:
        summary = json.load(open(os.path.join(folder, "summary.json"), encoding="utf-8"))
        lines = [json.loads(l) for l in open(os.path.join(folder, "station.jsonl"), encoding="utf-8")]
    except (OSError, ValueError) as e:
        fail(f"{host}: the reports were not fetched whole: {e}")
        return
    got = [(c["port"], c["result"]) for c in summary["controllers"]]
    if got != expected or summary["station"] != host or summary["firmware"]["sha256"] != sha:
        fail(f"{host}: the summary has {got} at station {summary['station']} with firmware "
             f"{summary['firmware']}, not {expected} at {host} with {sha}")
    got = [(l["port"], l["result"], l["station"], l["firmware"]["sha256"]) for l in lines]
    if got != [(port, result, host, sha) for port, result in expected]:
        fail(f"{host}: the station log has {got}, not {expected} at {host} with {sha}")

run, recap = read_run("all.out")
healthy_run, healthy_recap = read_run("healthy.out")

# What each kiosk's run ends with: the task it failed at and what that said, or nothing.
expected_failures = {
    "kiosk-faulty": ("Fail the kiosk unless every controller was updated", "kestrune exited 1: "),
    "kiosk-healthy": None,
    "kiosk-unreturned": ("Fail the kiosk unless every controller was updated", "kestrune exited 3: "),
    "kiosk-refused": ("Download the firmware to every controller of the kiosk", 2),
}
for host, expected in expected_failures.items():
    got = run.get(host, [])
    if expected is None:
        ok = got == []
    else:
        name, said = expected
        ok = (len(got) == 1 and got[0][0] == name and
              (got[0][2] == said if isinstance(said, int) else got[0][1].startswith(said)))
    if not ok:
        fail(f"{host}: failed at {got}, not {expected}")
if recap != set(expected_failures):
    fail(f"the recap names {recap} as reached, not every kiosk")

fetched("results", "kiosk-faulty", [("1-1", "ok"), ("1-2", "failed")])
fetched("results", "kiosk-healthy", [("1-1", "ok"), ("1-2", "ok")])
fetched("results", "kiosk-unreturned", [("1-1", "ok"), ("1-2", "no-return")])
if os.path.exists("results/kiosk-refused"):
    fail(f"kiosk-refused: reports were fetched: {os.listdir('results/kiosk-refused')}")
left = glob.glob("tmp/*.kestrune")
if left:
    fail(f"the kiosks' temporary folders were left: {left}")

if healthy_run or healthy_recap != {"kiosk-healthy"}:
    fail(f"the healthy kiosk alone: {healthy_run} failed, {healthy_recap} reached")
fetched("again", "kiosk-healthy", [("1-1", "ok"), ("1-2", "ok")])

for message in failures:
    print("FAIL:", message)
if failures:
    print(open("all.out", encoding="utf-8").read())
sys.exit(1 if failures else 0)
PYTHON
checked=$?
[ "$status" -eq 2 ] && [ "$healthy_status" -eq 0 ] && [ "$checked" -eq 0 ]
