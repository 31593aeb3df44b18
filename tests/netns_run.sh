#!/bin/sh
# Runs a test program inside a private user and network namespace whose
# loopback interface carries multicast, so multicast and broadcast tests never
# reach a real network. Used as the test programs' launcher by CTest.
exec unshare -rn sh -c 'ip link set lo up multicast on && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && exec "$0" "$@"' "$@"
