// A shell bursting on the ground: fire, earth thrown up and smoke, and its bang.
{
	struct GPEffectComponent*[] Components = 8 
	{
		GPParticleEffect
		{
			string EffectName = "fire";
			int Layer = 1;
			float Duration = 0.2;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 0.4;
					float LifeTimeRandom = 0.1;
					float NumInitialParticles = 12;
					float DirectionalVelocity = 4;
					float OrthogonalVelocity = 3;
					float_m Size = 1.5;
					float_m Radius = 0.8;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererSprite
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_ADD;
				color Color = {1, 0.6, 0.2, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 2;
					}
					};
				};
			};
		},
		GPParticleEffect
		{
			string EffectName = "earth";
			int Layer = 1;
			float Duration = 0.2;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 2;
					float NumInitialParticles = 25;
					float DirectionalVelocity = 12;
					float DirectionalVelocityRandom = 5;
					float OrthogonalVelocity = 4;
					float_m Size = 0.3;
					float_m SizeRandom = 0.1;
					bool EmitOnConcrete = false;
					float_m Radius = 0.5;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
			struct GPParticleDeflectors Deflectors = 
			{
				struct GPParticleDeflector* TerrainDeflector = GPParticleDeflectorDestroy
				{
				};
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererTape
			{
				string Particle = "effects_data/particle_streak.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.35, 0.28, 0.2, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 1 
					{
					{
						float Time = 0;
						float Value = 1;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 1 
					{
					{
						float Time = 0;
						float Value = 0.2;
					}
					};
				};
				float_m Tesselation = 0.5;
				float TextureScale = 2;
				float DecayTime = 0.4;
				struct GPCurveScalar* DecayAlpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
			};
		},
		GPParticleEffect
		{
			string EffectName = "smoke";
			int Layer = 1;
			float Duration = 1.5;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 4;
					float LifeTimeRandom = 1;
					float NumInitialParticles = 6;
					float DirectionalVelocity = 1.5;
					float OrthogonalVelocity = 0.5;
					float_m Size = 2.5;
					float_m SizeRandom = 0.5;
					float_m Radius = 1;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 6;
						}
						};
					};
				}
			};
			struct GPParticleRenderer* Renderer = GPParticleRendererCloud
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.35, 0.35, 0.35, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 0.6;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 3;
					}
					};
				};
			};
		},
		GPLightEffect
		{
			string EffectName = "flash";
			float Duration = 0.3;
			color Color = {1, 0.7, 0.35, 1};
			struct GPCurveScalar* Brightness = GPCurveLinearScalar
			{
				int LoopStart = -1;
				int LoopEnd = -1;
				struct GPCurveScalarKey[] Keys = 2 
				{
				{
					float Time = 0;
					float Value = 1;
				},
				{
					float Time = 0.3;
					float Value = 0;
				}
				};
			};
			float_m MinRange = 2;
			float_m MaxRange = 12;
		},
		GPFlareEffect
		{
			string EffectName = "glare";
			int Layer = 3;
			float Duration = 0.35;
			string Flare = "effects_data/particle_spark.par";
			color Color = {1, 0.8, 0.5, 1};
			struct GPCurveScalar* Alpha = GPCurveLinearScalar
			{
				int LoopStart = -1;
				int LoopEnd = -1;
				struct GPCurveScalarKey[] Keys = 2 
				{
				{
					float Time = 0;
					float Value = 1;
				},
				{
					float Time = 0.35;
					float Value = 0;
				}
				};
			};
			struct GPCurveScalar* Size = GPCurveLinearScalar
			{
				int LoopStart = -1;
				int LoopEnd = -1;
				struct GPCurveScalarKey[] Keys = 2 
				{
				{
					float Time = 0;
					float Value = 60;
				},
				{
					float Time = 0.35;
					float Value = 140;
				}
				};
			};
		},
		GPCameraShakeEffect
		{
			string EffectName = "shake";
			float Duration = 0.4;
			float Strength = 0.3;
			struct GPCurveScalar* Amplitude = GPCurveLinearScalar
			{
				int LoopStart = -1;
				int LoopEnd = -1;
				struct GPCurveScalarKey[] Keys = 2 
				{
				{
					float Time = 0;
					float Value = 1;
				},
				{
					float Time = 1;
					float Value = 0;
				}
				};
			};
		},
		GPDecalEffect
		{
			string EffectName = "scorch";
			float Duration = 20;
			materialfilename[] Materials = 1 
			{
				"decals/scorch.mat"
			};
			enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
			struct GPCurveScalar* Alpha = GPCurveLinearScalar
			{
				int LoopStart = -1;
				int LoopEnd = -1;
				struct GPCurveScalarKey[] Keys = 3 
				{
				{
					float Time = 0;
					float Value = 1;
				},
				{
					float Time = 15.0;
					float Value = 1;
				},
				{
					float Time = 20;
					float Value = 0;
				}
				};
			};
			struct GPCurveScalar* Size = GPCurveLinearScalar
			{
				int LoopStart = -1;
				int LoopEnd = -1;
				struct GPCurveScalarKey[] Keys = 1 
				{
				{
					float Time = 0;
					float Value = 1.5;
				}
				};
			};
		},
		GPSoundEffect
		{
			string EffectName = "bang";
			float Duration = 0.1;
			soundfilename[] SoundFileNames = 2 
			{
				"sounds/effects/shell_explosion_1.wav",
				"sounds/effects/shell_explosion_2.wav"
			};
			float Volume = 0.9;
			float_m MinRange = 10;
			float_m MaxRange = 300;
		}
	};
}
