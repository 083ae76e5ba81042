BUILD_DIR ?= build
SANITIZE_DIR ?= build-asan
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)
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

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIS_WERROR=$(WERROR) \
		-DCMAKE_C_FLAGS_RELWITHDEBINFO="$(OPT_FLAGS)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(OPT_FLAGS)" \
		-DORVALIS_CORE_TESTS=$(MAIN_CORE_TESTS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Every test: the main build's (windows, programs, the source checks), then
# the core tests under the sanitizers.
test: build format-check
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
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
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SANITIZE_OPT)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SANITIZE_OPT)" \
		-DCMAKE_C_COMPILER=$(SANITIZE_CC) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
		-DORVALIS_SANITIZE=ON -DORVALIS_TEST_PROGRAMS_WHOLE=ON -DORVALIS_WERROR=$(WERROR) >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target core_tests
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(NO_ASLR) ctest -L core --output-on-failure -j $(JOBS)

# Every test program that starts a thread, built with ThreadSanitizer (clang)
# in a folder of its own, in the style of test-sanitize (-O1, line tables,
# ccache): the run and the pass split over threads (and the procedures whose
# tests force that split), the worker helper and every window whose long
# jobs run on it (transfers, e-mail, import/export, data-file utilities, the
# coder, saves, survey generation, the data manager, the results window's
# reading and saving, the update download),
# the whole desktop program, orvalis-run (its stop watcher: the command's
# tests run the sanitized program; the first-tables test, which runs the
# same program once per procedure and starts no thread of its own, is left
# to the main build) and the survey server under concurrent clients. Only these programs and their libraries are built. The programs
# run side by side, JOBS at a time, each one's output printed whole when it
# ends. Reports whose accesses lie wholly inside Qt or GLib, which are not
# built for the sanitizer, are left out by scripts/tsan.supp; any other report
# fails the test program that made it; warnings do not stop this build (the
# window code is kept warning-free for g++, the main build, and clang, the
# sanitizer build). The tests that start programs through Qt (QProcess: the
# platform's program runner, the converter program of the import/export
# window, the results tests that read a chart's export or a printed PDF back
# through Python or pdfinfo) are left out: the sanitizer's runtime (clang 14) stops with a
# failed check of its own on the clone() that Qt starts a process with,
# which ends the whole test program.
# Longest first (their times in a run under load: 148 s down to 2 s), so
# that the JOBS slots run out together rather than one long program ending
# alone.
TSAN_TESTS = tests/websurvey/generator/server/web/test_websurvey_server_web tests/base/test_base \
	tests/results/forms/test_results_forms \
	tests/websurvey/script/forms/test_websurvey_script_forms \
	tests/analysis/window/forms/test_analysis_window_forms tests/apps/test_apps \
	tests/design/window/forms/test_design_window_forms tests/study/test_study \
	tests/websurvey/hosting/forms/test_hosting_forms tests/analysis/procedures/crosstabs/test_crosstabs \
	tests/analysis/run/test_run tests/websurvey/publish/forms/test_websurvey_publish_forms \
	tests/websurvey/filemanager/forms/test_websurvey_filemanager_forms \
	tests/utilities/datafiles/forms/test_datafiles_forms tests/email/forms/test_email_forms \
	tests/analysis/procedures/test_procedures tests/apps/orvalis/test_orvalis_app \
	tests/analysis/procedures/logistic/test_logistic tests/datamanager/forms/test_datamanager_forms \
	tests/forms/test_forms tests/design/codebook/forms/test_codebook_forms \
	tests/analysis/procedures/banners/test_banners tests/startup/forms/test_startup_forms \
	tests/coding/forms/test_coding_forms tests/analysis/procedures/means/test_means \
	tests/analysis/procedures/cluster/test_cluster tests/utilities/importexport/forms/test_importexport_forms \
	tests/analysis/procedure/test_procedure
TSAN_SKIP = QtPlatformServices.ProgramsRunFromArgumentVectors:ConverterProcess.ExitCodesAndFolder:$\
	ImportExportDialog.EarlierProductExportRunsTheConverterProgram:$\
	ChartWindowTest.ExportsReadBackAsTheChart:ResultsWindowTest.ProcedureResultsPaginateAsTheirPrintedPdf
# A test program that hangs is stopped (and fails) after half an hour. One
# whose run failed a test without a sanitizer report runs once more: window
# tests wait on real timers, and the sanitizer slows everything several
# times; a report, or a test that fails twice, fails the run.
TSAN_TIMEOUT ?= 1800
TSAN_RUN = QT_QPA_PLATFORM=offscreen \
	TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp"
# build-tsan builds them without running them (CI builds them so at a low
# priority while make test runs). This build compiles each file of the
# libraries alone (the others compile them several to a unit), so that a file
# that does not include what it uses fails here.
build-tsan: deps
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SANITIZE_OPT)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SANITIZE_OPT)" \
		-DCMAKE_C_COMPILER=$(SANITIZE_CC) -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
		-DORVALIS_TSAN=ON -DORVALIS_UNITY_BUILD=OFF -DORVALIS_WERROR=OFF >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target $(notdir $(TSAN_TESTS))

test-tsan: build-tsan
	@rm -rf $(TSAN_DIR)/tsan-logs && mkdir -p $(TSAN_DIR)/tsan-logs
	@printf '%s\n' $(TSAN_TESTS) | xargs -P $(JOBS) -I{} sh -c 'log=$(TSAN_DIR)/tsan-logs/$$(basename {}).log; start=$$(date +%s); \
	  run() { (cd $(TSAN_DIR)/$$(dirname {}) && $(TSAN_RUN) $(NO_ASLR) timeout -k 10 $(TSAN_TIMEOUT) ./$$(basename {}) --gtest_brief=1 \
	      --gtest_filter=-$(TSAN_SKIP)) >$$1 2>&1; }; \
	  if run $$log; then r=passed; \
	  elif grep -q "^\[  FAILED  \]" $$log && ! grep -q "ThreadSanitizer" $$log && run $$log.again; then r="passed the second time; the first run failed a test without a report"; \
	  else r=FAILED; touch $$log.failed; fi; \
	  echo "== {} ($$r, $$(($$(date +%s) - start)) s)"; cat $$log; [ ! -f $$log.again ] || cat $$log.again'
	@failed=$$(cd $(TSAN_DIR)/tsan-logs && ls *.failed 2>/dev/null | sed 's/\.log\.failed//'); \
	  if [ -n "$$failed" ]; then echo "ThreadSanitizer or test failures in:" $$failed >&2; exit 1; fi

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
