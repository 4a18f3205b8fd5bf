# make run   set up, build and start Parlo
# make test  set up, build and run every test (unit, integration, desktop, package)
# make deb   build the Debian package (build/parlo_<version>_<arch>.deb)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build run test deb bench clean

setup:
	tools/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# On a desktop Parlo starts in the tray; without one, a headless desktop is started and
# one scripted dictation runs there, step by step.
run: build
	@if [ -n "$$DISPLAY" ]; then $(BUILD)/src/parlo; else tools/dictation-demo.sh $(BUILD); fi

# The package tier checks the package built from this checkout.
test: build deb
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

deb: setup
	tools/make-deb.sh $(BUILD)

bench: build
	bench/run.sh $(BUILD)

clean:
	rm -rf $(BUILD)
