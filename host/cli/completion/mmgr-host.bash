# bash completion for mmgr-host. Install as
# /usr/share/bash-completion/completions/mmgr-host, or source it.
# tests/host/options_test.cc checks that it knows every command and option.

_mmgr_host() {
  local cur prev words cword
  _init_completion -s 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }

  local commands="devices props snap sequence watch live bench help"
  local global="--help --version --adapters --device --set --region --json --verbose"
  local -A own=(
    [devices]=""
    [props]="--config --save"
    [snap]="--config --out --force --format --compress"
    [sequence]="--config --out --force --one-dataset --format --compress --count --interval --every --trigger-rate --on-camera-error --buffer-frames --buffer-mb --overflow"
    [watch]="--config --seconds"
    [live]="--config --bind --port"
    [bench]="--adapters --json --repetitions --quick --check --sequence"
  )

  local command="" w
  for w in "${words[@]:1:cword-1}"; do
    if [[ " $commands " == *" $w "* ]]; then command=$w; break; fi
  done

  # After bench every word is frame_path_bench's.
  if [[ $command == bench ]]; then
    case $prev in
      --json) COMPREPLY=($(compgen -f -- "$cur")) ;;
      --adapters) COMPREPLY=($(compgen -d -- "$cur")) ;;
      --sequence) COMPREPLY=($(compgen -W "mono colour" -- "$cur")) ;;
      --repetitions) ;;
      *) COMPREPLY=($(compgen -W "--help ${own[bench]}" -- "$cur")) ;;
    esac
    return
  fi

  case $prev in
    --format) COMPREPLY=($(compgen -W "ome tiff" -- "$cur")); return ;;
    --compress) COMPREPLY=($(compgen -W "none deflate zstd lz4" -- "$cur")); return ;;
    --overflow) COMPREPLY=($(compgen -W "stop clear" -- "$cur")); return ;;
    --on-camera-error) COMPREPLY=($(compgen -W "stop continue" -- "$cur")); return ;;
    --out | --config | --save) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --adapters) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --device | --set | --region | --count | --interval | --every | --trigger-rate | \
    --buffer-frames | --buffer-mb | \
      --seconds | --bind | --port)
      return ;;
  esac

  if [[ $command == help ]]; then
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
  elif [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$global" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
  else
    COMPREPLY=($(compgen -W "$global ${own[$command]}" -- "$cur"))
  fi
}
complete -F _mmgr_host mmgr-host
