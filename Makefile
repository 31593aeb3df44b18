# The two commands of the README, plus the benchmarks.
#   make run    installs what is missing, builds build/release, starts tavin
#   make test   installs what is missing, builds build/test, runs every test
#   make bench  builds build/release and runs the benchmarks
#   make fuzz   coverage-guided fuzzing of the XML readers with libFuzzer
#               (clang), FUZZ_SECONDS long (60 by default); FUZZ_TARGET=kglui
#               fuzzes the toolkit's readers instead, FUZZ_TARGET=curve the
#               curve XML and .crv readers

SHELL := /bin/bash
ROOT := $(CURDIR)
JOBS ?= $(shell nproc)

# A fresh clone in another folder reuses the cache a developer's build filled.
export CCACHE_BASEDIR := $(ROOT)
export CCACHE_NOHASHDIR := true
export CCACHE_SLOPPINESS := pch_defines,time_macros

# intercept_tls_get_addr=0: the leak checker of GCC 12 follows dynamic TLS
# through __tls_get_addr and, on this glibc, crashes scanning a range it kept
# ("Tracer caught signal 11"), depending on the program's layout. Static TLS
# (where our own thread_local objects live) is still scanned.
TEST_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:intercept_tls_get_addr=0 \
	LSAN_OPTIONS=suppressions=$(ROOT)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LIBGL_ALWAYS_SOFTWARE=1

.PHONY: run test bench fuzz deps configure-release configure-test

deps:
	@bash tools/deps.sh

configure-release: deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESA_SANITIZE=OFF \
		-DKESA_BUILD_TESTS=OFF -DKESA_BUILD_BENCH=ON > /dev/null

configure-test: deps
	@cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Test -DKESA_SANITIZE=ON \
		-DKESA_BUILD_TESTS=ON -DKESA_BUILD_BENCH=OFF > /dev/null

# `make run` starts on the demo project "demo" under build/release/demo, with
# a registry folder of its own; PROJECT=<folder> opens another project folder.
# Without a display it gets a virtual one that outlives its shutdown.
DEMO_DIR := $(ROOT)/build/release/demo
run: configure-release
	@cmake --build build/release -j $(JOBS) --target tavin default_skin
	@bash tools/demo_registry.sh "$(DEMO_DIR)" "$(if $(PROJECT),$(abspath $(PROJECT)),demo)"
	@KESA_REGISTRY_DIR="$(DEMO_DIR)/registry" bash tools/run_with_display.sh build/release/app/tavin $(ARGS)

test: configure-test
	@cmake --build build/test -j $(JOBS)
	@$(TEST_ENV) xvfb-run -a -s "-screen 0 1920x1080x24" \
		ctest --test-dir build/test --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: configure-release
	@cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b" $(BENCH_ARGS) || exit 1; done

FUZZ_SECONDS ?= 60
FUZZ_TARGET ?= xml
fuzz: configure-release
	@bash tools/deps.sh fuzz
	@cmake --build build/release -j $(JOBS) --target kesa
	@KESA_FUZZ_TARGET=$(FUZZ_TARGET) bash fuzz/libfuzzer.sh $(FUZZ_SECONDS)
