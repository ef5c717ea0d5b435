# Two commands do all the set-up on a fresh machine:
#   make run    builds and runs examples/default.toml on the simulated programmer
#   make test   builds an optimised and a sanitizer configuration and runs every test in both
# JOBS: parallel compile and test jobs (default: the machine's processors, nproc).
JOBS ?= $(shell nproc)
PACKAGES := cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libtomlplusplus-dev libcli11-dev
RELEASE := build/release
ASAN := build/asan

.PHONY: all deps run test build-release build-asan bench clean

all: build-release

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -ne 0 ]; then \
	    echo "Missing packages. Run: sudo apt-get update && sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq$$missing; \
	fi

build-release: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNAND_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

# Only the build's progress and the job's own output: no command echo, no directory lines.
run: deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS) --target nandjob -- --no-print-directory
	@$(RELEASE)/nandjob run examples/default.toml

# Both configurations run whatever the first gives; each shows its progress, the failing
# tests with their output and ctest's closing lines; the exit status is ctest's.
test: build-release build-asan
	@status=0; \
	(cd $(RELEASE) && ctest -j $(JOBS) --output-on-failure; echo $$? >.ctest-status) 2>&1 | \
	  awk -v label=release -f $(CURDIR)/tools/ctest_summary.awk; \
	[ "$$(cat $(RELEASE)/.ctest-status)" = 0 ] || status=1; \
	(cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest -j $(JOBS) --output-on-failure; echo $$? >.ctest-status) 2>&1 | \
	  awk -v label=sanitizer -f $(CURDIR)/tools/ctest_summary.awk; \
	[ "$$(cat $(ASAN)/.ctest-status)" = 0 ] || status=1; \
	exit $$status

bench: build-release
	@for b in $(RELEASE)/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf build
