/*
 * Fixture that gives a test the process's one output worker, started and drained, with a capture
 * plugin to read back what was logged. Lines reach the plugin through the worker's queue, so a
 * test logs first and then calls Drained, which flushes before it copies.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "logging/Logging.h"
#include "tests/logging/CapturePlugin.h"

namespace testlog {

// Installs a capture plugin as the only output for the length of a test.
class WorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        worker_ = hvxlog::OutputWorker::Instance();
        worker_->Start();
        worker_->Flush();
        worker_->RemovePlugin("DefaultOutputDbgView");
        worker_->RemovePlugin("DefaultOutputConsole");
        capture_ = std::make_shared<CapturePlugin>();
        worker_->AddPlugin(capture_);
    }
    void TearDown() override
    {
        // A test may end with the plugin still held or the worker stopped; either would get in the
        // way of the flush below.
        capture_->Release();
        worker_->Start();
        worker_->Flush();
        worker_->RemovePlugin("Capture");
    }
    std::vector<Line> Drained()
    {
        worker_->Flush();
        return capture_->Lines();
    }

    hvxlog::OutputWorker* worker_ = nullptr;
    std::shared_ptr<CapturePlugin> capture_;
};

}  // namespace testlog
