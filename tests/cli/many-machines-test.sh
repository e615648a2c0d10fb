#!/usr/bin/env bash
# tolvaner-thumb over several machines as a cluster on shared storage runs it: two ssh servers of this test's own,
# listening only on loopback addresses (127.0.0.2 and 127.0.0.3) with host and user keys made for the test, and
# GNU parallel handing one shard to each over ssh. Checks that every thumbnail is made exactly once and is the
# one a single machine makes, that the JSON lines of both hosts come back, and that a task killed mid-run leaves
# no partial file and is completed by a rerun with --update. Leaves no server running.
# usage: many-machines-test.sh TOLVANER_THUMB
set -euo pipefail
thumb=$(readlink -f "$1")
work=$(mktemp -d)
made_run_dir=
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
    [ -z "$made_run_dir" ] || rmdir /run/sshd 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

for tool in /usr/sbin/sshd ssh ssh-keygen parallel convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (./dev test installs it)"
done
# sshd insists on its privilege separation directory, which only a booted system makes.
if [ ! -d /run/sshd ]; then mkdir -p /run/sshd && chmod 755 /run/sshd; made_run_dir=1; fi

ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
: > "$work/known_hosts"
hosts=(hosta hostb)
addresses=(127.0.0.2 127.0.0.3)
port=$((20000 + $$ % 20000))
for i in 0 1; do
    host=${hosts[$i]}
    address=${addresses[$i]}
    ssh-keygen -q -t ed25519 -N '' -f "$work/$host.key"
    cat > "$work/$host.sshd" <<CONFIG
ListenAddress $address:$port
HostKey $work/$host.key
PidFile $work/$host.pid
AuthorizedKeysFile $work/authorized_keys
AllowUsers $(id -un)
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
X11Forwarding no
AllowTcpForwarding no
CONFIG
    echo "[$address]:$port $(cut -d' ' -f1,2 "$work/$host.key.pub")" >> "$work/known_hosts"
    cat >> "$work/ssh_config" <<CONFIG
Host $host
  HostName $address
  Port $port
  User $(id -un)
  IdentityFile $work/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 10
CONFIG
    /usr/sbin/sshd -D -e -f "$work/$host.sshd" 2> "$work/$host.log" &
    pids+=($!)
done
for host in "${hosts[@]}"; do
    for _ in $(seq 100); do
        ssh -F "$work/ssh_config" "$host" true 2>/dev/null && continue 2
        sleep 0.1
    done
    cat "$work/$host.log" >&2
    fail "the ssh server $host did not answer"
done
# Each host says which address the task reached it at.
for host in "${hosts[@]}"; do
    [ "$(ssh -F "$work/ssh_config" "$host" 'echo "$SSH_CONNECTION"' | cut -d' ' -f3)" = \
      "$(awk -v h="$host" '$1=="Host"{on=($2==h)} on&&$1=="HostName"{print $2}' "$work/ssh_config")" ] ||
        fail "$host answered from another address"
done

# The photographs on the storage every node mounts: a tree of folders.
mkdir -p "$work/tree/2024/spring" "$work/tree/2024/summer" "$work/tree/2025"
n=0
for folder in 2024/spring 2024/summer 2025; do
    for i in $(seq 8); do
        n=$((n + 1))
        convert -size $((60 + n * 7))x$((40 + n * 3)) "gradient:rgb($((n * 9)),40,90)-rgb(200,$((n * 5)),30)" \
            -quality 85 "$work/tree/$folder/p$i.jpg"
    done
done
photos=$n
cp -a "$work/tree" "$work/alone"
"$thumb" -q -r -s 48 "$work/alone" || fail "the run on one machine failed"

# One shard per host, through GNU parallel over ssh. The sanitizers' settings of the test run go along.
env_args=()
for variable in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [ -n "${!variable:-}" ] && env_args+=(--env "$variable")
done
parallel --will-cite --ssh "ssh -F $work/ssh_config" -S 1/hosta,1/hostb "${env_args[@]}" --jobs 1 \
    "echo \$SSH_CONNECTION > $work/shard-{}.where; $thumb -q -r -s 48 --json --shard {}/2 $work/tree > $work/shard-{}.json" \
    ::: 0 1 || fail "parallel reported a failed task"
where=$(cut -d' ' -f3 "$work"/shard-*.where | sort -u | tr '\n' ' ')
[ "$where" = "127.0.0.2 127.0.0.3 " ] || fail "the shards ran on $where instead of on both hosts"

# Every thumbnail made exactly once, the one a single machine makes.
check_tree() {  # check_tree <what>: the tree holds exactly the single machine's thumbnails
    local diffs
    diffs=$(diff -r "$work/alone" "$work/tree" 2>&1) || fail "$1: the trees differ: $diffs"
}
check_tree "after the run on two hosts"
python3 - "$work" "$photos" <<'PYTHON' || fail "the JSON lines of the two hosts"
import json, sys, glob, collections
work, photos = sys.argv[1], int(sys.argv[2])
made = collections.Counter()
for name in glob.glob(work + "/shard-*.json"):
    lines = open(name, encoding="utf-8").read().splitlines()
    assert lines, name + " is empty: that host made nothing"
    for line in lines:
        record = json.loads(line)
        assert record["status"] == "made", record
        assert record["thumbnail"].endswith("_thumb.JPG"), record
        made[record["source"]] += 1
assert len(made) == photos, (len(made), photos)
assert set(made.values()) == {1}, made
PYTHON

# A task killed mid-run on one host: nothing partial stays, and a rerun with --update completes the set.
find "$work/tree" -name '*_thumb.JPG' -delete
for i in $(seq 60); do
    convert -size 1600x1200 "plasma:" -seed "$i" -quality 92 "$work/tree/2025/big$i.jpg" 2>/dev/null ||
        convert -size 1600x1200 "gradient:red-rgb($i,$i,200)" "$work/tree/2025/big$i.jpg"
done
cp "$work"/tree/2025/big*.jpg "$work/alone/2025/"
"$thumb" -q -s 48 "$work"/alone/2025/big*.jpg || fail "the big photographs on one machine"
ssh -F "$work/ssh_config" hosta "echo \$\$ > $work/killed.pid; exec $thumb -q -j 1 -r -s 48 --json $work/tree" \
    > "$work/killed.json" 2> "$work/killed.err" &
task=$!
# A loaded machine can take its time to open the connection: up to two minutes for the task to start and make ten.
for _ in $(seq 2400); do
    [ -s "$work/killed.pid" ] && [ "$(find "$work/tree" -name '*_thumb.JPG' | wc -l)" -ge 10 ] && break
    sleep 0.05
done
[ -s "$work/killed.pid" ] || fail "the task on hosta never started: $(cat "$work/killed.err")"
kill -KILL "$(cat "$work/killed.pid")"
wait "$task" 2>/dev/null || true
made_before=$(find "$work/tree" -name '*_thumb.JPG' | wc -l)
[ "$made_before" -ge 10 ] && [ "$made_before" -lt $((photos + 60)) ] ||
    fail "the task was not killed mid-run ($made_before thumbnails)"
while IFS= read -r -d '' thumbnail; do
    cmp -s "$thumbnail" "$work/alone/${thumbnail#"$work/tree/"}" || fail "a partial or wrong file: $thumbnail"
done < <(find "$work/tree" -name '*_thumb.JPG' -print0)
parallel --will-cite --ssh "ssh -F $work/ssh_config" -S 1/hosta,1/hostb "${env_args[@]}" --jobs 1 \
    "$thumb -q -r -s 48 --json --update --shard {}/2 $work/tree > $work/rerun-{}.json" ::: 0 1 ||
    fail "the rerun reported a failed task"
leftovers=$(find "$work/tree" -name '.tolvaner-*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "$leftovers temporary files left after the rerun"
check_tree "after the rerun"
python3 - "$work" "$made_before" "$((photos + 60))" <<'PYTHON' || fail "the JSON lines of the rerun"
import json, sys, glob, collections
work, before, total = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
status = collections.Counter()
for name in glob.glob(work + "/rerun-*.json"):
    for line in open(name, encoding="utf-8").read().splitlines():
        status[json.loads(line)["status"]] += 1
assert status["up-to-date"] == before and status["made"] == total - before, (status, before, total)
PYTHON
echo "1 passed, 0 failed"
