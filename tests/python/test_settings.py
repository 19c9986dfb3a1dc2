"""Settings by the host program's names, through action files and presets."""

import errno
import json
import os

import numpy as np
import pytest

import vellastrix

SKY = {"random seed": 5, "density": 77, "color A1": "#ff7030", "glue": "screendim", "B": 12}


def test_settings_lists_every_parameter_with_the_values_a_run_uses():
    values = vellastrix.settings(SKY)
    assert list(values) == vellastrix.parameter_names()
    assert len(values) == 26
    assert (values["color A1 red"], values["color A1 green"], values["color A1 blue"]) == (255, 112, 48)
    assert values["density"] == 77 and values["glue"] == "screendim"
    # Names ignore case, hyphens and underscores; keys work too; a number names a glue mode.
    assert vellastrix.settings({"Random-Seed": 5, "0008": 77, "glue": 62}) == vellastrix.settings(
        {"random seed": 5, "density": 77, "glue": "GL62"})


def test_a_recorded_action_file_reads_as_the_program_plays_it(program, tmp_path):
    record = tmp_path / "run.json"
    args = [a for k, v in SKY.items() for a in ("--set", f"{k}={v}")]
    program.apply(None, "--canvas", "64x48:#203040", *args, "--record", record)
    read = vellastrix.read_actions(record)
    assert read == vellastrix.settings(SKY)
    expected = program.apply(None, "--canvas", "64x48:#203040", "--play", record)
    assert vellastrix.render(64, 48, canvas="#203040", settings=read).tobytes() == expected.tobytes()


def test_a_written_action_file_plays_in_the_program(program, tmp_path):
    path = tmp_path / "mine.json"
    vellastrix.write_actions(path, SKY)
    text = json.loads(path.read_text())
    assert text["format"] == "vellastrix actions"
    assert [p["name"] for p in text["parameters"]] == [
        "random seed", "density", "color A1 red", "color A1 green", "color A1 blue", "glue", "B"]
    expected = program.apply(None, "--canvas", "64x48", "--play", path)
    assert vellastrix.render(64, 48, settings=SKY).tobytes() == expected.tobytes()
    assert vellastrix.settings(vellastrix.read_actions(path)) == vellastrix.settings(SKY)


def test_a_preset_keeps_every_parameter(tmp_path):
    path = tmp_path / "sky.q9r"
    vellastrix.write_preset(path, SKY)
    assert vellastrix.read_preset(path) == vellastrix.settings(SKY)
    # Every colour given (the factory colours' low bytes are not 0), it renders as what made it.
    every = vellastrix.settings(SKY)
    vellastrix.write_preset(path, every)
    assert (vellastrix.render(64, 48, settings=vellastrix.read_preset(path)).tobytes()
            == vellastrix.render(64, 48, settings=every).tobytes())


@pytest.mark.parametrize("reader", [vellastrix.read_actions, vellastrix.read_preset])
def test_files_that_cannot_be_read_raise_os_errors(reader, tmp_path):
    with pytest.raises(FileNotFoundError):
        reader(tmp_path / "missing")
    with pytest.raises(IsADirectoryError):
        reader(tmp_path)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    with pytest.raises(OSError, match="regular file"):
        reader(fifo)


@pytest.mark.parametrize("text,reason", [
    ("{", "not valid JSON"),
    ('{"parameters": 3}', "parameters"),
    ('{"parameters": [{"key": "0008", "type": "long", "value": "lots"}]}', "whole number"),
    ('{"parameters": [{"name": "sparkle", "type": "long", "value": 1}]}', "sparkle"),
    ('{"parameters": [{"key": "0008", "type": "long", "value": 1e400}]}', "JSON|readable"),
])
def test_bad_action_files_raise_value_errors(tmp_path, text, reason):
    path = tmp_path / "bad.json"
    path.write_text(text)
    with pytest.raises(ValueError, match=reason):
        vellastrix.read_actions(path)


def test_a_file_too_short_for_a_preset_raises(tmp_path):
    path = tmp_path / "short.q9r"
    path.write_bytes(b"\0\0")
    with pytest.raises(ValueError, match="not a settings file"):
        vellastrix.read_preset(path)


def test_writing_into_a_missing_folder_raises(tmp_path):
    for writer in (vellastrix.write_actions, vellastrix.write_preset):
        with pytest.raises(OSError):
            writer(tmp_path / "no" / "such.file", SKY)
    with pytest.raises(ValueError, match="sparkle"):
        vellastrix.write_preset(tmp_path / "x.q9r", {"sparkle": 1})
    assert not (tmp_path / "x.q9r").exists()
