#!/bin/sh
# A host and a client, two processes on 127.0.0.1, reach the game start.
# check-netgame.sh NETGAME
set -u
netgame=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The host takes a port the system finds free (any port named here may be
# held by another process on the machine) and says which; the client joins
# it there. The host gives up by itself when nobody joins.
"$netgame" host 0 > "$work/host.out" 2> "$work/host.err" &
host=$!
port=
while [ -z "$port" ] && kill -0 "$host" 2>/dev/null; do
    port=$(sed -n 's/^hosting on port \([0-9][0-9]*\)$/\1/p' "$work/host.out")
    [ -n "$port" ] || sleep 0.05
done
[ -n "$port" ] || port=$(sed -n 's/^hosting on port \([0-9][0-9]*\)$/\1/p' "$work/host.out")
if [ -z "$port" ]; then
    wait "$host"
    echo "the host exited $? without a port"
    cat "$work/host.err"
    exit 1
fi
"$netgame" client "$port" 127.0.0.1 > "$work/client.out" 2> "$work/client.err"
client_status=$?
wait "$host"
host_status=$?
if [ "$host_status" -ne 0 ] || [ "$client_status" -ne 0 ]; then
    echo "host exited $host_status, client exited $client_status"
    cat "$work/host.err" "$work/client.err"
    exit 1
fi
grep -qx "game start" "$work/host.out" || { echo "the host did not start the game"; exit 1; }
grep -qx "game start" "$work/client.out" || { echo "the client did not see the game start"; exit 1; }
echo "both machines reached the game start"
