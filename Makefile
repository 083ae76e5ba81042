BUILD_DIR ?= build
SANITIZE_DIR ?= build-asan
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)
# The tests run twice as many at a time as there are processors: most of
# their time is spent waiting (on timers, on the servers and programs they
# start, on a peer's reply), and they hold on a machine busier than that.
TEST_JOBS ?= $(shell echo $$((2 * $(JOBS))))
# Where `make run` runs the demo: a copy of examples/ with a settings folder of its own.
DEMO_DIR = $(BUILD_DIR)/demo
# The server the demo survey is generated for (a profile record: domain, FTP
# host, user, password, -, -, Unix, root, script and storage folders, Perl,
# mail method, mail program, SMTP port).
DEMO_SURVEY_SERVER = surveys.example.org|ftp.example.org|demo|x|-|-|0|/var/www|/var/www/cgi-bin|/var/data/satisfaction|/usr/bin/perl|0|/usr/sbin/sendmail|25
# Warnings stop the build (pass WERROR=OFF to let them through).
WERROR ?= ON
# The main build's optimisation and debug information (CMake's own for
# RelWithDebInfo). CI builds without debug information: nothing there reads
# it, and it costs a good part of the compile and link time.
OPT_FLAGS ?= -O2 -g -DNDEBUG
# ccache serves every checkout of the tree alike (clean clones in CI included):
# paths are hashed relative to the checkout, and the build folder is left out.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true
# The window files load precompiled Qt headers, made just before them; ccache
# hashes those by their content.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime
# The compiler's own list of included files (-MD) is what ccache hashes, so a
# file it has not seen is compiled once rather than also run through the
# preprocessor first.
export CCACHE_DEPEND ?= true

.PHONY: all deps configure build test format-check run clean test-sanitize build-tsan test-tsan

all: build

deps:
	@scripts/install-deps.sh

# The core test programs (those that link no Qt) are built and run in the
# sanitizer build (test-sanitize), which is the core half of `make test`: the
# main build leaves them out (MAIN_CORE_TESTS=ON builds and runs them there too).
MAIN_CORE_TESTS ?= OFF

# Each build folder is configured when it is new or its arguments or package
# list changed (scripts/configure.sh); after that Ninja configures again by
# itself when a CMake file changes, so a build with nothing to do is quick.
configure: deps
	@scripts/configure.sh $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_WERROR=$(WERROR) \
		-DCMAKE_C_FLAGS_RELWITHDEBINFO="$(OPT_FLAGS)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(OPT_FLAGS)" \
		-DORVALIS_CORE_TESTS=$(MAIN_CORE_TESTS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Every test: the main build's (windows, programs, the source checks), then
# the core tests under the sanitizers.
test: build format-check
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS)
	@$(MAKE) --no-print-directory test-sanitize

# The core tests (no Qt) built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a folder of their own; any finding fails the test that made it. This build
# uses clang (the main build g++), so both compilers keep the code warning-free;
# it goes through ccache like the main build. Each test program runs its cases
# in one process (one ctest test per program): a sanitized program takes about
# a tenth of a second to start and end, which for some 1,700 cases run one by
# one came to more than the cases themselves.
SANITIZE_CC ?= clang
SANITIZE_CXX ?= clang++
# This clang's sanitizers know the address layout of a kernel that
# randomises mappings with at most 28 bits; under a kernel that uses more
# (vm.mmap_rnd_bits = 32) a sanitized program can die at its start
# ("unexpected memory mapping", or a bare segmentation fault). The
# sanitized tests run with the randomisation turned off for themselves and
# the programs they start, wherever the machine lets a process do that.
NO_ASLR := $(shell setarch "$$(uname -m)" -R true 2>/dev/null && echo setarch "$$(uname -m)" -R)
# The sanitizers' usual optimisation, with line tables for their reports
# (file and line in every frame) rather than full debug information: the
# build takes far less time.
SANITIZE_OPT ?= -O1 -gline-tables-only -DNDEBUG
test-sanitize: deps
	@scripts/configure.sh $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SANITIZE_OPT)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SANITIZE_OPT)" \
		-DCMAKE_C_COMPILER=$(SANITIZE_CC) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
		-DORVALIS_SANITIZE=ON -DORVALIS_TEST_PROGRAMS_WHOLE=ON -DORVALIS_WERROR=$(WERROR)
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target core_tests
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(NO_ASLR) ctest -L core --output-on-failure -j $(TEST_JOBS)

# Every test program that starts a thread (its folder says THREADS: the run
# and the pass split over threads, the procedures whose tests force that
# split, the worker helper, every window whose long jobs run on it, the
# desktop program, orvalis-run and the survey server under concurrent
# clients), built with ThreadSanitizer (clang) in a folder of its own, in the
# style of test-sanitize (-O1, line tables, ccache): the `thread_tests`
# target builds them and their libraries, and scripts/tsan-run.py runs what
# ctest lists under the label "threads", each program's cases in one process,
# TEST_JOBS programs at a time (see the script for the second run of a program
# that failed a test without a report). A folder whose own files start a
# thread and do not say THREADS stops configuration; the cases a folder
# leaves to the main build (TSAN_SKIP: those that start a program through
# QProcess, on whose clone() clang 14's runtime stops) are named there. Any
# report not wholly inside Qt or GLib (scripts/tsan.supp) fails the program
# that made it; warnings do not stop this build (the window code is kept
# warning-free for g++, the main build, and clang, the sanitizer build).
# A test program that hangs is stopped (and fails) after half an hour.
TSAN_TIMEOUT ?= 1800
# build-tsan builds them without running them (CI builds them so at a low
# priority while make test runs). This build has no units and gives the
# libraries no precompiled headers: each library file is compiled alone with
# only what it includes, so that one that does not include what it uses (a
# standard header among them) fails here. The test programs keep their
# precompiled headers.
build-tsan: deps
	@scripts/configure.sh $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SANITIZE_OPT)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SANITIZE_OPT)" \
		-DCMAKE_C_COMPILER=$(SANITIZE_CC) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
		-DORVALIS_TSAN=ON -DORVALIS_UNITY_BUILD=OFF -DORVALIS_WERROR=OFF
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target thread_tests

test-tsan: build-tsan
	@scripts/tsan-run.py $(TSAN_DIR) $(TEST_JOBS) $(TSAN_TIMEOUT)

run: build
	@rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR)/home
	@cp examples/Satisfaction.cod examples/Satisfaction.dat examples/Satisfaction.pro $(DEMO_DIR)/
	@results=$$(cd $(DEMO_DIR) && ORVALIS_HOME="$$PWD/home" ORVALIS_SECRET_STORE=file \
	    ../apps/orvalis-run Satisfaction.pro) && \
	  echo "Ran examples/Satisfaction.pro; the results document is $$results"
	@cp examples/Satisfaction.script $(DEMO_DIR)/
	@if (cd $(DEMO_DIR) && ORVALIS_HOME="$$PWD/home" ORVALIS_SECRET_STORE=file \
	    ../apps/orvalis-run --survey Satisfaction.cod --server-profile "$(DEMO_SURVEY_SERVER)" >/dev/null); then \
	  echo "Generated the demo's Internet survey: $(DEMO_DIR)/Satisfaction_1.htm"; \
	else echo "The demo's Internet survey was NOT generated (see the message above)." >&2; fi

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR)
