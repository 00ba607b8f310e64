"""Bench end to end: the real bench host and plug-in with the option's hardware simulated (and once
on the CAN library's module rig), at a high time scale. Every wait here is bounded in real time by the bench's own timeout (a request that does
not end raises BenchTimeout), never asserted."""

import math
import shutil

import pytest

import orvx
from orvx.bench import Bench

# Time scale 50: a few seconds of real time for the bring-up and short runs even on a loaded machine;
# the simulated runs pace their points in option time, so nothing depends on real time passing.
SCALE = 50
TIMEOUT = 300
DC_STEP = 'ORV2AD 0 1 0 2 40 1 3 1 1 "A/C,0,0,0,0"'  # three DC points, 2 mm at 40 Hz, 1 s each


def bench(host, **kw):
    return Bench(time_scale=SCALE, host=host, timeout=TIMEOUT, **kw)


def test_short_dc_run_streams_its_points_and_its_rows_read_back(host, tmp_path):
    data = tmp_path / "bench.dat"
    seen = []
    with bench(host) as b:
        root = b.root
        assert b.datafile() is None
        b.run(f'ORV2DF "{data}" 0 0 "bench test"')
        b.set_field(1000, 200)
        b.set_temperature(290, 20, "NOOVERSHOOT")
        state = b.wait_for(field=True, temperature=True, timeout=1800)
        assert (state["field"], state["temperature"]) == (1000, 290)
        lines = b.run(DC_STEP, progress=seen.append)
        assert b.datafile() == str(data)
        df = b.data()
    assert seen == lines
    points = [l for l in lines if l.startswith("DC point")]
    assert [p.split()[2] for p in points] == ["1/3", "2/3", "3/3"]
    assert df.attrs["title"] == "bench test" and df.attrs["file_type"] == "data"
    dc = df[df["AC=1 DC=2 Locate=3"] == 2]
    assert len(dc) == 3
    assert (dc["Magnetic Field (Oe)"].round() == 1000).all()
    assert (dc["Temperature (K)"].round() == 290).all()
    assert (dc["DC Moment (emu)"] > 0).all()
    # The installation went with the bench; the data file named outside it stays.
    assert not root.exists() and data.exists()


def test_raw_and_scan_files_the_option_writes_read_back(host, tmp_path):
    data = tmp_path / "ac.dat"
    with bench(host) as b:
        b.run(f'ORV2DF "{data}" 1 0 "with raw rows"')  # 1: raw rows beside the data rows
        b.run('ORV2AC 0 1 1 0 1 1 0 1 100 1  1 1 "Amp 5" "Frq 100,1000" "A/C,0,0,0,0"')
        out = b.command("locate dc")
        scan = orvx.read_data(next(l.split(" ", 1)[1] for l in out if l.startswith("scanfile ")))
    ac = orvx.read_data(data)
    assert list(ac["AC Frequency (Hz)"].dropna()) == [100, 1000]
    raw = orvx.read_data(tmp_path / "ac.raw")
    assert (raw.attrs["file_type"], raw.attrs["title"]) == ("raw", "with raw rows")
    assert list(raw["Frequency (Hz)"]) == [100, 1000]
    assert raw.attrs["units"]["Ch1_inPhase (V)"] == "V"
    assert (scan.attrs["file_type"], scan.attrs["title"]) == ("scan", "Scan DC data")
    assert len(scan) > 10 and scan["Position(mm)"].is_monotonic_increasing


def test_sequence_text_mixes_host_steps_and_option_commands(host):
    text = "\n".join(
        [
            "# a comment line",
            "REM start",
            "FIELD -500 200",
            "WAITFOR FIELD TIMEOUT 600",
            'ORV2CM "at -500 Oe"',
            DC_STEP,
        ]
    )
    with bench(host) as b:
        it = b.run_iter(text)
        # The iterator hands out each line as it is read, before the rest of the step's output.
        first = next(l for l in it if l.startswith("DC point"))
        rest = list(it)
        df = b.data()
    assert first.startswith("DC point 1/3")
    assert sum(l.startswith("DC point") for l in rest) == 2
    assert "at -500 Oe" in list(df["Comment"])
    assert (df.loc[df["AC=1 DC=2 Locate=3"] == 2, "Magnetic Field (Oe)"].round() == -500).all()


def test_a_step_whose_lines_are_left_unread_still_ends_before_the_next_request(host, tmp_path):
    with bench(host) as b:
        b.run(f'ORV2DF "{tmp_path / "left.dat"}" 0 0 "left unread"')
        it = b.run_iter(DC_STEP)
        assert next(l for l in it if l.startswith("DC point")).startswith("DC point 1/3")
        # The rest of the step's output is read past, not taken for the next request's ...
        assert b.platform_state()["field_status"] >= 0
        # ... and the iterator left behind says so rather than waiting for lines that were read.
        with pytest.raises(orvx.BenchError, match="read past by a later request"):
            next(it)
        df = b.data()
    assert (df["AC=1 DC=2 Locate=3"] == 2).sum() == 3


@pytest.mark.parametrize(
    "request_, message",
    [
        (lambda b: b.command("bogus 1"), "unknown verb 'bogus'"),
        (lambda b: b.run("ORV2XX 1"), "not a step of the option or the host"),
        (lambda b: b.set_field(1e9), "field refused: field above the magnet limit"),
        (lambda b: b.run("FIELD 1000 fast"), "not a rate, an approach"),
        (lambda b: b.run("WAITFOR PRESSURE"), "waits for FIELD, TEMP and/or CHAMBER"),
    ],
)
def test_host_errors_become_exceptions_and_the_bench_goes_on(host, request_, message):
    with bench(host) as b:
        with pytest.raises(orvx.BenchError, match=message):
            request_(b)
        # The host is still there and the option still installed.
        assert b.platform_state()["field_status"] >= 0
        assert "ORV2AD" in b.option_keywords()


def test_a_step_the_option_refuses_raises_with_its_status_line(host):
    with bench(host) as b:
        b.run("CHAMBER HIVAC\nWAITFOR CHAMBER TIMEOUT 900")
        assert b.platform_state()["chamber"] == 7  # high vacuum
        refusal = "refused: Cannot start a measurement when the chamber is in HiVac"
        with pytest.raises(orvx.BenchError, match=refusal):
            b.run('ORV2AC 0 1 1 0 1 1 0 1 100 1  1 1 "Amp 5" "Frq 100" "A/C,0,0,0,0"')


def test_uninstalls_and_ends_the_host_when_the_block_raises(host):
    b = bench(host, keep_root=True)
    try:
        with pytest.raises(KeyError, match="from the block"):
            with b:
                process = b._host._proc
                # A continuous measurement still running at the end is stopped before the removal.
                b.run('ORV2AD 0 0 0 2 40 1 3 1 1 "A/C,0,0,0,0"')
                b.wait(3)
                raise KeyError("from the block")
        assert process.poll() is not None
        log = b.log_path.read_text(errors="replace").splitlines()
        texts = [l.split(" ", 3)[3] for l in log if l.count(" ") >= 3]
        # The run was stopped (the option went idle after it started), then the option was removed.
        assert texts[-1] == "ORVX II deactivation started"
        started = len(texts) - 1 - texts[::-1].index("Starting Continuous Measuring")
        assert "Stopping Measurement" in texts[started:] and "Idle" in texts[started:]
    finally:
        shutil.rmtree(b.root, ignore_errors=True)


def test_on_the_module_rig_the_sample_is_centred_and_measured(host):
    # The CAN library's virtual modules keep module time at the same scale; a centring scan runs
    # before the bench is handed out, as the option refuses measurements of an uncentred sample.
    with Bench(hardware="rig", time_scale=20, host=host, timeout=TIMEOUT) as b:
        lines = b.run(DC_STEP)
        df = b.data()
    assert sum(l.startswith("DC point") for l in lines) == 3
    kinds = list(df["AC=1 DC=2 Locate=3"])
    assert kinds == [3, 2, 2, 2]
    # The module answered from the rig, not from the simulation.
    assert df.attrs["info"]["ORVX_HW_VERSION"] != "Simulating"


def test_a_sample_model_on_the_rig_is_measured_back(host):
    # A ferromagnet coming down from saturation sits on its descending branch: at 0 Oe its moment is
    # Ms tanh(Hc / Hs) (the model's remanence), which the option measures back through the coils.
    ms, hc, hs = 5e-4, 200.0, 300.0
    with Bench(hardware="rig", time_scale=20, host=host, timeout=TIMEOUT,
               sample=f"ferromagnet Ms={ms:g} Hc={hc:g} Hs={hs:g}") as b:
        said = " ".join(b.command("sample"))
        lines = b.run('ORV2AD 0 1 0 2 40 1 1 1 1 "A/C,0,0,0,0"')
    assert "ferromagnet" in said
    point = next(l for l in lines if l.startswith("DC point"))
    moment = float(point.split("m=")[1].split()[0])
    assert moment == pytest.approx(ms * math.tanh(hc / hs), rel=0.01)


@pytest.mark.parametrize(
    "kw, error, text",
    [
        ({"sample": "ferromagnet Ms=1e-4"}, ValueError, "use hardware='rig'"),
        ({"sample": "ferromagnet Ms=1e-4 colour=red", "hardware": "rig"}, orvx.BenchError, "colour"),
        ({"sample": "dragon Ms=1e-4", "hardware": "rig"}, orvx.BenchError, "dragon"),
    ],
)
def test_sample_models_are_refused_with_the_reason(host, kw, error, text):
    with pytest.raises(error, match=text):
        with bench(host, **kw):
            pass


def test_a_missing_host_program_is_named(tmp_path):
    with pytest.raises(orvx.BenchError, match="no bench host program"):
        with Bench(host=tmp_path / "orvx-host"):
            pass
