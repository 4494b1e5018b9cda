# SPDX-License-Identifier: GPL-2.0-or-later
# Builds, tests and demo runs of Varkel4. Everything is written under build/.
#
#   make test     setup, all builds, all tests, fuzzing, summary (what CI runs)
#   make run      demo archive -> varkel4-cli list/extract -> varkel4.exe under Wine
#   make dist     zip of the 32-bit programs in build/
#   make install  varkel4-cli, its manual page, completion and README under
#                 PREFIX (default /usr/local); DESTDIR= stages it elsewhere
#   make uninstall  removes what the last `make install` wrote
#   make deb      Debian package of varkel4-cli in build/
#   make bench    the archive, extraction, decoder, conversion and browser benchmarks (build/bench/)
#   make native | asan | tsan | win64 | win32 | fuzz    one build
#   make fuzz-long FUZZ_SECONDS=3600   a long fuzzing run; its corpus stays in
#                 build/fuzz/long and grows from run to run
#   make clean    remove the build folders (keeps build/deps and the Wine prefix)
#   make distclean  remove build/ entirely
#
# Variables: JOBS (parallel jobs), FUZZ_SECONDS (total fuzzing time, split
# across the targets), ARCHIVE (archive for `make run`), PREFIX and DESTDIR
# (`make install`).

SHELL := /bin/bash
.DEFAULT_GOAL := native

B := build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
ARCHIVE ?=
PREFIX ?= /usr/local
DESTDIR ?=

GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
WINEPREFIX_DIR := $(CURDIR)/$(B)/wineprefix
WINEPREFIX32_DIR := $(CURDIR)/$(B)/wineprefix32

CONFIG_native := -DCMAKE_BUILD_TYPE=RelWithDebInfo
CONFIG_asan   := -DCMAKE_BUILD_TYPE=Debug -DVARKEL_SANITIZE=ON
# ThreadSanitizer (clang) for the threaded extraction engine and its tests.
CONFIG_tsan   := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARKEL_TSAN=ON \
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
CONFIG_win64  := -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                 -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-win64.cmake \
                 -DVARKEL_WINEPREFIX=$(WINEPREFIX_DIR)
CONFIG_win32  := -DCMAKE_BUILD_TYPE=Release \
                 -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-win32.cmake \
                 -DVARKEL_WINEPREFIX=$(WINEPREFIX32_DIR)
# The fuzz build reads JPEG and PNG with libraries instrumented like itself
# (cmake/build-jpeg.sh fuzz, cmake/build-png.sh fuzz), so that the fuzzer
# sees their code too.
FUZZDEPS := $(CURDIR)/$(B)/deps-jpeg/fuzz $(CURDIR)/$(B)/deps-png/fuzz
CONFIG_fuzz   := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARKEL_FUZZ=ON \
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                 -DJPEG_INCLUDE_DIR=$(word 1,$(FUZZDEPS))/include \
                 -DJPEG_LIBRARY_RELEASE=$(word 1,$(FUZZDEPS))/lib/libjpeg.a \
                 -DPNG_PNG_INCLUDE_DIR=$(word 2,$(FUZZDEPS))/include \
                 -DPNG_LIBRARY_RELEASE=$(word 2,$(FUZZDEPS))/lib/libpng.a \
                 -DZLIB_INCLUDE_DIR=$(word 2,$(FUZZDEPS))/include \
                 -DZLIB_LIBRARY_RELEASE=$(word 2,$(FUZZDEPS))/lib/libz.a

BUILDS := native asan tsan win64 win32 fuzz
LZO64 := $(B)/deps/x86_64-w64-mingw32/lib/liblzo2.a
LZO32 := $(B)/deps/i686-w64-mingw32/lib/liblzo2.a
UCHARDET64 := $(B)/deps-uchardet/x86_64-w64-mingw32/lib/libuchardet.a
UCHARDET32 := $(B)/deps-uchardet/i686-w64-mingw32/lib/libuchardet.a
DEFLATE64 := $(B)/deps-libdeflate/x86_64-w64-mingw32/lib/libdeflate.a
DEFLATE32 := $(B)/deps-libdeflate/i686-w64-mingw32/lib/libdeflate.a
JPEG64 := $(B)/deps-jpeg/x86_64-w64-mingw32/lib/libjpeg.a
JPEG32 := $(B)/deps-jpeg/i686-w64-mingw32/lib/libjpeg.a
PNG64 := $(B)/deps-png/x86_64-w64-mingw32/lib/libpng.a
PNG32 := $(B)/deps-png/i686-w64-mingw32/lib/libpng.a
CLI := $(B)/native/cli/varkel4-cli
DEMO := $(B)/demo

.PHONY: $(BUILDS) test test-steps test-native test-asan test-tsan test-win64 test-win32 test-fuzz \
        test-win32-run summary setup deps wineprefix wineprefix32 run run-programs bench dist install uninstall deb \
        clean distclean fuzz-long

# ---------------------------------------------------------------- builds

# Configured on every call (a second or two): a configure that failed half-way
# or changed options are picked up without cleaning.
fuzz: | $(B)/deps-jpeg/fuzz/lib/libjpeg.a $(B)/deps-png/fuzz/lib/libpng.a
win64: | $(LZO64) $(UCHARDET64) $(DEFLATE64) $(JPEG64) $(PNG64)
win32: | $(LZO32) $(UCHARDET32) $(DEFLATE32) $(JPEG32) $(PNG32)

# The generator is chosen only for a new build folder (an existing one keeps
# whatever it was made with).
define configure
	@mkdir -p $(B)/logs
	@gen=; [ -f $(B)/$(1)/CMakeCache.txt ] || gen="$(GENERATOR)"; \
	echo "cmake -S . -B $(B)/$(1) $$gen $(strip $(CONFIG_$(1)))"; \
	cmake -S . -B $(B)/$(1) $$gen $(CONFIG_$(1)) >$(B)/logs/configure-$(1).log 2>&1 \
	  || { cat $(B)/logs/configure-$(1).log; exit 1; }
endef

$(BUILDS):
	$(call configure,$@)
	cmake --build $(B)/$@ -j $(JOBS)
	@touch $(B)/logs/$@.built

# LZO for MinGW, cross-compiled from Debian's source package.
$(B)/deps/%/lib/liblzo2.a:
	cmake/build-lzo.sh $* $(B)/deps/$*

# uchardet likewise, into a folder of its own.
$(B)/deps-uchardet/%/lib/libuchardet.a:
	cmake/build-uchardet.sh $* $(B)/deps-uchardet/$*

# libdeflate (the PNG files' compressor) likewise.
$(B)/deps-libdeflate/%/lib/libdeflate.a:
	cmake/build-libdeflate.sh $* $(B)/deps-libdeflate/$*

# libjpeg-turbo and libpng with zlib (the preview's JPEG and PNG readers)
# likewise.
$(B)/deps-jpeg/%/lib/libjpeg.a:
	JOBS=$(JOBS) cmake/build-jpeg.sh $* $(B)/deps-jpeg/$*
$(B)/deps-png/%/lib/libpng.a:
	cmake/build-png.sh $* $(B)/deps-png/$*

deps: $(LZO64) $(LZO32) $(UCHARDET64) $(UCHARDET32) $(DEFLATE64) $(DEFLATE32) \
      $(JPEG64) $(JPEG32) $(PNG64) $(PNG32)

setup:
	@tools/setup-machine.sh

# Wine's first start builds its prefix (~10 s); done once, up front, quietly.
wineprefix: $(B)/wineprefix/system.reg
$(B)/wineprefix/system.reg:
	@echo "Creating the Wine prefix in $(B)/wineprefix"
	@cmake/wine-run.sh --prefix=$(WINEPREFIX_DIR) --init

# The 32-bit one, for the 32-bit programs' tests.
wineprefix32: $(B)/wineprefix32/system.reg
$(B)/wineprefix32/system.reg:
	@echo "Creating the 32-bit Wine prefix in $(B)/wineprefix32"
	@cmake/wine-run.sh --prefix=$(WINEPREFIX32_DIR) --win32 --init

# ---------------------------------------------------------------- tests

# $(call ctest,build,wrapper,ctest options,names): runs the build's tests,
# keeps the log and a one-line result for the summary; with `names` that line
# also names the tests that ran.
define ctest
	@mkdir -p $(B)/logs
	@rc=0; set -o pipefail; \
	$(2) ctest --test-dir $(B)/$(1) --output-on-failure --no-tests=error -j $(JOBS) $(3) 2>&1 \
	  | tee $(B)/logs/ctest-$(1).log || rc=$$?; \
	line=$$(grep -E 'tests passed|No tests were found' $(B)/logs/ctest-$(1).log | tail -n 1); \
	echo "$${line:-ctest failed (exit $$rc)}" > $(B)/logs/$(1).status; \
	sed -n '/The following tests FAILED/,$$p' $(B)/logs/ctest-$(1).log \
	  | grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*//' >> $(B)/logs/$(1).status || true; \
	grep -E '^\[  FAILED  \] [^ ]+ \([0-9]+ ms\)$$' $(B)/logs/ctest-$(1).log \
	  | sed 's/^\[  FAILED  \] \([^ ]*\).*/  \1/' | sort -u >> $(B)/logs/$(1).status || true; \
	if [ -n "$(4)" ]; then \
	  ran=$$(grep -oE 'Test +#[0-9]+: [^ ]+' $(B)/logs/ctest-$(1).log | awk '{print $$3}' | sort | tr '\n' ' '); \
	  sed -i "1s|\$$| (ran: $${ran% })|" $(B)/logs/$(1).status; \
	fi; \
	exit $$rc
endef

test-native: native
	$(call ctest,native,)

test-asan: asan
	$(call ctest,asan,env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1)

# Every test of the build under ThreadSanitizer; the engine's tests run its
# pool with several workers. A report fails the test.
test-tsan: tsan
	$(call ctest,tsan,env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1)

# Windows tests need a display for their windows; they get a private one.
test-win64: win64 | wineprefix
	$(call ctest,win64,xvfb-run -a -s "-screen 0 1280x1024x24")

# The shipped 32-bit programs' tests, under 32-bit Wine in a prefix of their
# own. A kernel that cannot run 32-bit code cannot run them: the step says so
# and passes. The summary line names the tests that ran.
test-win32: win32
	@mkdir -p $(B)/logs
	@cmake/runs-32bit.sh; rc=$$?; \
	if [ $$rc = 1 ]; then \
	  echo "not run: this kernel cannot run 32-bit code" | tee $(B)/logs/win32.status; \
	elif [ $$rc != 0 ]; then \
	  echo "FAILED: 32-bit Wine does not start (see above)" | tee $(B)/logs/win32.status; exit 1; \
	else \
	  $(MAKE) --no-print-directory test-win32-run; \
	fi

# The checks of the sources (label static) ran with the native build.
test-win32-run: | wineprefix32
	$(call ctest,win32,xvfb-run -a -s "-screen 0 1280x1024x24",-LE static,names)

# Until tests/fuzz brings targets, the fuzz step only checks that the core
# builds with clang and the fuzzing sanitizers.
test-fuzz: fuzz
	@if [ ! -f tests/fuzz/CMakeLists.txt ]; then \
	  echo "built; no fuzz targets yet (tests/fuzz/CMakeLists.txt)" | tee $(B)/logs/fuzz.status; \
	else \
	  cmake/run-fuzzers.sh $(B)/fuzz/fuzzers tests/fuzz/corpus $(B)/fuzz/run $(FUZZ_SECONDS) \
	    $(B)/logs/fuzz.status; \
	fi

# A long run outside the tests: the corpus in build/fuzz/long is kept, so
# each run goes on from what the earlier ones found.
# Without FUZZ_SECONDS on the command line it fuzzes for an hour.
fuzz-long: fuzz
	@mkdir -p $(B)/logs
	cmake/run-fuzzers.sh $(B)/fuzz/fuzzers tests/fuzz/corpus $(B)/fuzz/long \
	  $(if $(filter command line environment,$(origin FUZZ_SECONDS)),$(FUZZ_SECONDS),3600) \
	  $(B)/logs/fuzz-long.status

test-steps: setup deps wineprefix test-native test-asan test-tsan test-win64 test-win32 test-fuzz

# Every step runs even when an earlier one failed (-k); the summary then says
# what passed, and the exit status says whether everything did.
test:
	@rm -rf $(B)/logs && mkdir -p $(B)/logs
	@rc=0; $(MAKE) --no-print-directory -j1 -k test-steps || rc=$$?; \
	$(MAKE) --no-print-directory summary; exit $$rc

summary:
	@echo
	@echo "==================================== summary ===================================="
	@for s in $(BUILDS); do \
	  if [ -f $(B)/logs/$$s.status ]; then \
	    printf '%-7s %s\n' "$$s" "$$(head -n 1 $(B)/logs/$$s.status)"; \
	    tail -n +2 $(B)/logs/$$s.status | sed 's/^/        failed: /'; \
	  elif [ -f $(B)/logs/$$s.built ]; then \
	    printf '%-7s %s\n' "$$s" "built, tests did not finish"; \
	  else \
	    printf '%-7s %s\n' "$$s" "FAILED to build (see the output above)"; \
	  fi; \
	done
	@passed=0; failed=0; \
	for s in $(BUILDS); do \
	  line=$$(head -n 1 $(B)/logs/$$s.status 2>/dev/null); \
	  if [[ "$$line" =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then \
	    failed=$$((failed + BASH_REMATCH[1])); passed=$$((passed + BASH_REMATCH[2] - BASH_REMATCH[1])); \
	  elif [ ! -f $(B)/logs/$$s.status ] || [[ "$$line" == *failed* ]]; then \
	    failed=$$((failed + 1)); \
	  fi; \
	done; \
	echo "ctest: $$passed passed, $$failed failed"

# ---------------------------------------------------------------- demo run

# The demo browser gets a Wine prefix of its own: a single-instance browser
# would otherwise hand its archive to a test's window running in the tests'
# prefix, and closing it must not end any test.

# Only the programs the demo needs, so a test that does not compile yet does
# not stand in the way.
run-programs: | $(LZO64) $(UCHARDET64) $(DEFLATE64) $(JPEG64) $(PNG64)
	$(call configure,native)
	cmake --build $(B)/native -j $(JOBS) --target varkel4-cli
	$(call configure,win64)
	cmake --build $(B)/win64 -j $(JOBS) --target varkel4 \
	  || echo "(varkel4.exe did not build; the browser step will be skipped)"

run: run-programs
	@set -e; archive="$(ARCHIVE)"; \
	if [ -z "$$archive" ]; then \
	  tools/make-demo.sh $(DEMO)/src; \
	  rm -f $(DEMO)/demo.cpk; \
	  echo "+ varkel4-cli pack $(DEMO)/src $(DEMO)/demo.cpk"; \
	  $(CLI) pack $(DEMO)/src $(DEMO)/demo.cpk; \
	  archive=$(DEMO)/demo.cpk; \
	fi; \
	echo "+ varkel4-cli list $$archive"; \
	$(CLI) list "$$archive"; \
	rm -rf $(DEMO)/out; \
	echo "+ varkel4-cli extract -o $(DEMO)/out $$archive"; \
	$(CLI) extract -o $(DEMO)/out "$$archive" || echo "(extract did not succeed; continuing)"; \
	cmake/show-in-wine.sh $(B)/win64 "$$archive" $(CURDIR)/$(B)/wineprefix-run $(B)/screenshots/run.png

# ---------------------------------------------------------------- benchmarks

# Not part of `make test`: timings belong here, never in tests. Reports go to
# build/bench/.
bench: native win64 | wineprefix
	tools/bench/archive_bench.sh $(CURDIR)/$(B)/native
	tools/bench/extract_bench.sh $(CURDIR)/$(B)/native
	tools/bench/decoder_bench.sh $(CURDIR)/$(B)/native
	tools/bench/grep_bench.sh $(CURDIR)/$(B)/native
	@mkdir -p $(B)/bench
	tools/bench/convert_bench.sh $(CURDIR)/$(B)/native | tee $(B)/bench/convert.txt
	$(B)/native/tools/bench/media_bench | tee $(B)/bench/media.txt
	WINEPREFIX_DIR=$(WINEPREFIX_DIR) tools/bench/browser_bench.sh $(CURDIR)/$(B)/win64
	WINEPREFIX_DIR=$(WINEPREFIX_DIR) tools/bench/write_bench.sh $(CURDIR)/$(B)/win64

# ---------------------------------------------------------------- release zip

# The shipped programs must run from a bare folder: only system DLLs. The
# readme is English and Chinese in UTF-8 with a byte-order mark and CRLF, so
# that Notepad shows it right; licenses/ holds the texts of the libraries
# linked into the programs.
dist: | $(LZO32) $(UCHARDET32) $(DEFLATE32) $(JPEG32) $(PNG32)
	$(call configure,win32)
	cmake --build $(B)/win32 -j $(JOBS) --target varkel4 tirrel varkel4-cli
	@set -e; rm -rf $(B)/dist && mkdir -p $(B)/dist/Varkel4; \
	for f in browser/varkel4.exe launcher/tirrel.exe cli/varkel4-cli.exe; do \
	  exe=$$(basename $$f); f=$(B)/win32/$$f; \
	  if [ ! -f "$$f" ]; then echo "dist: $$f was not built" >&2; exit 1; fi; \
	  i686-w64-mingw32-strip -o $(B)/dist/Varkel4/$$exe "$$f"; \
	  dlls=$$(i686-w64-mingw32-objdump -p "$$f" | awk '/DLL Name/ {print $$3}' | grep -i '^lib' || true); \
	  if [ -n "$$dlls" ]; then echo "dist: $$exe needs $$dlls" >&2; exit 1; fi; \
	done; \
	{ printf '\357\273\277'; sed 's/$$/\r/' cmake/dist-readme.txt; } > $(B)/dist/Varkel4/README.txt; \
	packaging/dist-licenses.sh $(B)/dist/Varkel4/licenses $(B)/deps/src $(B)/deps-uchardet/src \
	  $(B)/deps-libdeflate/src $(B)/deps-jpeg/src $(B)/deps-png/src; \
	rm -f $(B)/varkel4-win32.zip; \
	(cd $(B)/dist && zip -q -r ../varkel4-win32.zip Varkel4); \
	echo "dist: $(B)/varkel4-win32.zip"; unzip -l $(B)/varkel4-win32.zip

# ---------------------------------------------------------------- Linux install

# `make uninstall` removes exactly the files the last `make install` wrote.
# CMake's manifest lists them without DESTDIR, and packaging and the install
# test rewrite it, so the install keeps its own copy with the paths as
# written (DESTDIR included).
INSTALLED := $(B)/native/installed-files.txt

install: native
	DESTDIR="$(DESTDIR)" cmake --install $(B)/native --prefix "$(PREFIX)"
	@sed 's|^|$(DESTDIR)|' $(B)/native/install_manifest.txt > $(INSTALLED)

uninstall:
	cmake -DMANIFEST=$(CURDIR)/$(INSTALLED) -DDESTDIR= -P packaging/uninstall.cmake

deb: native
	@rm -rf $(B)/native/package
	cd $(B)/native && cpack -G DEB
	@set -e; deb=$$(ls $(B)/native/package/*.deb); cp $$deb $(B)/; \
	echo "deb: $(B)/$$(basename $$deb)"; dpkg-deb -f $$deb Package Version Depends

# ---------------------------------------------------------------- cleaning

clean:
	rm -rf $(addprefix $(B)/,$(BUILDS)) $(B)/logs $(B)/demo $(B)/dist $(B)/screenshots \
	  $(B)/varkel4-win32.zip $(B)/varkel4-cli_*.deb

distclean:
	rm -rf $(B)
